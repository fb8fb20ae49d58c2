// wdg-check's application object: a fault that escapes a handler on the event loop reaches the
// fault handler (which ends the run safely), and the loop goes on instead of the process ending.
#include <stdexcept>

#include <QStringList>
#include <QTimer>

#include <gmock/gmock.h>

#include "check/CheckApplication.h"

namespace {

TEST(CheckApplicationTest, AFaultOutOfAHandlerReachesTheFaultHandlerAndTheLoopGoesOn) {
    int argc = 1;
    char name[] = "wdg-check";
    char *argv[] = {name, nullptr};
    CheckApplication app(argc, argv);
    QStringList faults;
    app.onFault([&faults](const QString &fault) { faults << fault; });
    bool ranAfter = false;
    QTimer::singleShot(0, &app, [] { throw std::runtime_error("pet raised: bus stalled"); });
    QTimer::singleShot(0, &app, [] { throw 42; });
    QTimer::singleShot(10, &app, [&] {
        ranAfter = true;
        CheckApplication::quit();
    });
    CheckApplication::exec();
    EXPECT_TRUE(ranAfter);
    EXPECT_EQ(faults, (QStringList{QStringLiteral("pet raised: bus stalled"),
                                   QStringLiteral("a fault that is no std::exception")}));
}

} // namespace
