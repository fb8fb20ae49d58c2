/*
 * Handles the command line, the card file and the display check before any application object
 * exists, so a refusal exits early; then runs the window's event loop.
 */
#include <optional>
#include <variant>

#include <QTextStream>

#include "app/Application.h"
#include "app/CardLibraryNotice.h"
#include "app/MainUnit.h"
#include "cli/DisplayCheck.h"
#include "cli/SampleCommandLine.h"
#include "shell/CloseOnSignals.h"

int main(int argc, char **argv) {
    const auto options = readSampleCommandLine(argc, argv);
    if (const int *status = std::get_if<int>(&options)) {
        return *status;
    }
    useCardFile(std::get<SampleOptions>(options));
    const QString name = QStringLiteral("wdg-sample");
    {
        QTextStream err(stderr);
        if (const auto status = refuseWithoutDisplay(name, err)) {
            return *status;
        }
    }
    // Held in an optional so that the guard spans only the application's construction and ends
    // before the window is built.
    std::optional<PlatformStartGuard> platformStart(std::in_place, name);
    TApplication app(argc, argv);
    platformStart.reset();
    const CloseOnSignals closeOnSignals;
    TMainForm MainForm;
    MainForm.show();
    showCardLibraryNotice(&MainForm);
    return TApplication::exec();
}
