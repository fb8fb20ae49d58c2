#include "tests/LibraryState.h"

#include <clocale>
#include <string>

#include <QLocale>
#include <QtGlobal>

#include <unistd.h>

#include "tervex_sim.h"

namespace {

// The locales as the application set them up, taken before the first case changes them.
struct StartLocales {
    std::string c = std::setlocale(LC_ALL, nullptr);
    QLocale qt;
};

const StartLocales &startLocales() {
    static const StartLocales locales;
    return locales;
}

} // namespace

void resetLibraryState() {
    const StartLocales &locales = startLocales();
    std::setlocale(LC_ALL, locales.c.c_str());
    QLocale::setDefault(locales.qt);

    // Without the variables the library has the two default cards, no refusal and no trace;
    // its live channel is off and would take only this user's connections.
    tervex_sim::clearChaos();
    qunsetenv("TERVEX_SIM_CONFIG");
    qunsetenv("TERVEX_SIM_TRACE");
    qputenv("TERVEX_SIM_CHANNEL", "off");
    tervex_sim::setChannelUser(geteuid());
    tervex_sim::readEnvironment();
    tervex_sim::useManualClock(0.0);
    tervex_sim::recordCalls(true);
    tervex_sim::clearCalls();
}
