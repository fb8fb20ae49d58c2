// The installed front panel beside the installed program on one X display: the panel finds the
// program's live channel in the runtime directory by itself, its LED lamp follows a timing test
// run in the main window, and a switch flipped on it reaches the main window's next poll. The
// panel reports its lamp's text as it changes (--print-led); the program's side is read from
// its trace.
#include <algorithm>
#include <string>
#include <vector>

#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/DesktopSession.h"

namespace {

using namespace desktop;

const QString kPanelCaption = QStringLiteral("Card front panel");

class PanelSession : public DesktopSession {
protected:
    void TearDown() override {
        if (panel.state() != QProcess::NotRunning) {
            panel.terminate();
            panel.waitForFinished(3000);
        }
        DesktopSession::TearDown();
    }

    // Starts the installed panel with no choice of program: it follows the newest one. Unless
    // it is left where it opens, it is moved below the main window, so that clicks meant for the
    // main window reach it.
    void startPanel(bool leftWhereItOpens = false) {
        QProcessEnvironment environment =
            xvfb->environment(QProcessEnvironment::systemEnvironment());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        panel.setProcessEnvironment(environment);
        panel.start(QStringLiteral(WDG_INSTALLED_PANEL), {QStringLiteral("--print-led")});
        ASSERT_TRUE(panel.waitForStarted(5000)) << panel.errorString().toStdString();
        panelWindow = waitForWindow(kPanelCaption);
        ASSERT_FALSE(panelWindow.isEmpty()) << "no window " << kPanelCaption.toStdString();
        if (!leftWhereItOpens) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), panelWindow,
                                             QStringLiteral("0"), QStringLiteral("490")});
        }
    }

    // The screen area a client window takes with its window manager's frame, from the X server.
    QRect frameOf(const QString &client) {
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), client});
        const auto field = [&](const char *name) {
            const QRegularExpression line(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"));
            return line.match(info).captured(1).toInt();
        };
        const QRect inside(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                           field("Width"), field("Height"));
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const QStringList extents =
            tool(QStringLiteral("xprop"),
                 {QStringLiteral("-id"), client, QStringLiteral("_NET_FRAME_EXTENTS")})
                .section(QLatin1Char('='), 1)
                .split(QLatin1Char(','));
        if (extents.size() != 4) {
            return inside;
        }
        return inside.adjusted(-extents[0].trimmed().toInt(), -extents[2].trimmed().toInt(),
                               extents[1].trimmed().toInt(), extents[3].trimmed().toInt());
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

// On a 1280 x 1024 screen under a window manager the panel opens beside the main window, which
// opens in the middle: on the screen, over none of it.
TEST_F(PanelSession, OpensBesideTheMainWindowNeverOverIt) {
    xvfb = std::make_unique<XvfbSession>(QStringLiteral("1280x1024x24"));
    ASSERT_EQ(xvfb->error().toStdString(), "");
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    ASSERT_NO_FATAL_FAILURE(start(R"({"cards": [{"name": "Panel card"}]})", true));
    ASSERT_NO_FATAL_FAILURE(startPanel(true));
    ASSERT_TRUE(waitForLed("LED: green", 5000)) << printed.toStdString();
    const QRect screen(0, 0, 1280, 1024);
    const QRect main = frameOf(window);
    const QRect beside = frameOf(panelWindow);
    const auto shown = [](const QRect &r) {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .toStdString();
    };
    EXPECT_TRUE(screen.contains(main)) << shown(main);
    EXPECT_TRUE(screen.contains(beside)) << shown(beside);
    EXPECT_FALSE(beside.intersects(main)) << shown(beside) << " over " << shown(main);
    EXPECT_GT(beside.left(), main.right()) << "on the right, where the room is";
    EXPECT_LT(std::abs(beside.top() - main.top()), 300) << shown(beside) << " " << shown(main);
}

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
