// The installed front panel beside the installed program on one X display: the panel finds the
// program's live channel in the runtime directory by itself, its LED lamp follows a timing test
// run in the main window, and a switch flipped on it reaches the main window's next poll. The
// panel reports its lamp's text as it changes (--print-led); the program's side is read from
// its trace.
#include <algorithm>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/DesktopSession.h"

namespace {

using namespace desktop;

const QString PanelCaption = QStringLiteral("Virtual card front panel");

class PanelSession : public DesktopSession {
protected:
    void TearDown() override {
        if (panel.state() != QProcess::NotRunning) {
            panel.terminate();
            panel.waitForFinished(3000);
        }
        DesktopSession::TearDown();
    }

    // Starts the installed panel with no choice of program: it follows the newest one.
    void startPanel() {
        QProcessEnvironment environment =
            xvfb->environment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        panel.setProcessEnvironment(environment);
        panel.start(QStringLiteral(WDG_INSTALLED_PANEL), {QStringLiteral("--print-led")});
        ASSERT_TRUE(panel.waitForStarted(5000)) << panel.errorString().toStdString();
        panelWindow = waitForWindow(PanelCaption);
        ASSERT_FALSE(panelWindow.isEmpty()) << "no window " << PanelCaption.toStdString();
        // Below the main window, so that clicks meant for the main window reach it.
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), panelWindow,
                                         QStringLiteral("0"), QStringLiteral("490")});
    }

    // The lamp texts card 0's panel reported so far, in order.
    std::vector<std::string> ledLines() {
        printed += QString::fromUtf8(panel.readAllStandardOutput());
        std::vector<std::string> lines;
        for (const QString &line : printed.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("card 0: "))) {
                lines.push_back(line.mid(8).toStdString());
            }
        }
        return lines;
    }

    bool waitForLed(const std::string &text, int timeoutMs) {
        return QTest::qWaitFor(
            [&] {
                const auto lines = ledLines();
                return !lines.empty() && lines.back() == text;
            },
            timeoutMs);
    }

    QProcess panel;
    QString panelWindow;
    QString printed;
};

// Card 0 barks 4 s after the last of the five pets; the test takes about 9 s of real time.
TEST_F(PanelSession, LampFollowsTheTimingTestAndASwitchReachesTheWindow) {
    ASSERT_NO_FATAL_FAILURE(start(R"({"cards": [{"name": "Panel card"}]})", true));
    ASSERT_NO_FATAL_FAILURE(startPanel());
    ASSERT_TRUE(waitForLed("LED: green", 5000)) << printed.toStdString();

    // The panel opens with the keyboard on card 0's first switch, Isolated In 0.
    tool(QStringLiteral("xdotool"),
         {QStringLiteral("key"), QStringLiteral("--window"), panelWindow, QStringLiteral("space")});
    ASSERT_TRUE(waitFor(
        [](const Trace &lines) {
            return std::ranges::any_of(lines, [](const json &line) {
                return line.value("event", "") == "change" && line.value("inputs", -1) == 1;
            });
        },
        3000))
        << "the switch sent no change";
    click("DICheck");
    ASSERT_TRUE(waitFor(
        [](const Trace &lines) {
            const Trace reads = linesOf(lines, "DI_ReadAll");
            return !reads.empty() && reads.back().value("byte", 0) == 1;
        },
        3000))
        << "the window's poll did not read Isolated In 0 high";

    click("GoWDGButton");
    ASSERT_TRUE(waitFor(
        [](const Trace &lines) {
            return std::ranges::any_of(
                lines, [](const json &line) { return line.value("event", "") == "bark"; });
        },
        12000))
        << "the card did not bark";
    ASSERT_TRUE(waitForLed("LED: red", 3000)) << printed.toStdString();
    std::vector<std::string> expected = {"LED: green"};
    for (int pet = 1; pet <= 5; ++pet) {
        expected.insert(expected.end(), {"LED: cyan", "LED: green"});
    }
    expected.insert(expected.end(), {"LED: amber", "LED: red"});
    EXPECT_EQ(ledLines(), expected);
}

} // namespace
