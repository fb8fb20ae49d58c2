// The installed programs take SIGTERM, SIGINT, SIGHUP and SIGQUIT as a close: the main window's
// close handling stops the watchdog under test, the process exits normally with 0, and what the
// card library does at exit (the live channel's socket file removed) is done. The front panel exits
// the same way.
#include <csignal>
#include <string>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/fixtures/DesktopSession.h"

namespace {

using namespace desktop;

constexpr const char *kTwoCards = R"({"cards": [{"name": "Tested card"}, {"name": "Other card"}]})";

std::string signalName(int number) {
    return sigabbrev_np(number);
}

class SignalSession : public DesktopSession {
protected:
    // The live channel's socket of the running program.
    QString channelSocket() const {
        return dir.filePath(
            QStringLiteral("wdg-sample/virtual-card-%1.sock").arg(program.processId()));
    }

    void signalProgram(int number) {
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), number), 0);
        ASSERT_TRUE(program.waitForFinished(5000))
            << "still running after SIG" << signalName(number);
    }
};

class SignalledProgram : public SignalSession, public ::testing::WithParamInterface<int> {};

TEST_P(SignalledProgram, DuringATimingTestStopsTheTestedCardAndExitsNormally) {
    const int number = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards, true));
    const QString socket = channelSocket();
    ASSERT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();

    click("GoWDGButton");
    ASSERT_TRUE(waitForCount("WDG_Pet", 1, 4000));
    ASSERT_NO_FATAL_FAILURE(signalProgram(number));

    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    const Trace stops = linesOf(trace(), "WDG_Stop");
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]["card"], 0);
    EXPECT_EQ(stops[0]["status"], 0);
    EXPECT_GT(stops[0]["t"].get<double>(), linesOf(trace(), "WDG_Pet").back()["t"].get<double>());
    // The close handling ran whole: every card's request aborted after the stop.
    EXPECT_EQ(linesOf(trace(), "WDG_AbortEventRequest").size(), 2u);
    EXPECT_FALSE(QFileInfo::exists(socket)) << "the channel's socket file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalledProgram,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const auto &run) { return signalName(run.param); });

// The panel follows the program over its channel, offscreen; a signal ends the panel alone.
TEST_F(SignalSession, FrontPanelExitsNormallyOnSigterm) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards, true));
    QProcess panel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    panel.setProcessEnvironment(environment);
    panel.start(QStringLiteral(WDG_INSTALLED_PANEL),
                {QStringLiteral("--print-led"), QStringLiteral("--pid"),
                 QString::number(program.processId())});
    ASSERT_TRUE(panel.waitForStarted(5000)) << panel.errorString().toStdString();
    // Its first lamp line: the panel is up and connected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.canReadLine(); }, 5000))
        << panel.readAllStandardError().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(panel.processId()), SIGTERM), 0);
    ASSERT_TRUE(panel.waitForFinished(5000)) << "the panel is still running after SIGTERM";
    EXPECT_EQ(panel.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(panel.exitCode(), 0) << panel.readAllStandardError().toStdString();
    EXPECT_EQ(program.state(), QProcess::Running);
}

} // namespace
