// The installed program on an X display of its own, driven as a person would: real pointer
// clicks at the controls' places, the window closed through the window manager's protocol, and
// what reached the cards read from the virtual card library's trace.
#pragma once

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/ControlTable.h"
#include "tests/ProgramTrace.h"
#include "tests/XvfbSession.h"

namespace desktop {

using nlohmann::json;
using Trace = std::vector<json>;

inline const QString kCaption = *controlEntry(QStringLiteral("MainForm")).caption;
inline const QString kReportCaption = QStringLiteral("Fault report");

// GetNumCards and the two queries of each card.
inline constexpr size_t kStartUpLines = 5;

inline bool isPoll(const json &line) {
    const std::string op = line.value("op", "");
    return op == "DO_ReadbackAll" || op == "DI_ReadAll" || op == "AI_ReadAll";
}

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        // Part of the project's packages: a missing one fails the suite instead of skipping it.
        for (const char *tool : {"Xvfb", "xdotool", "xprop", "import"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed; scripts/packages-test.txt lists its package";
        }
        xvfb = std::make_unique<XvfbSession>();
        ASSERT_EQ(xvfb->error().toStdString(), "");
    }

    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            closeWindow();
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(3000);
        }
        if (windowManager.state() != QProcess::NotRunning) {
            windowManager.terminate();
            windowManager.waitForFinished(3000);
        }
    }

    // Starts Debian's openbox on the display and waits until it manages windows.
    void startWindowManager() {
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            << "openbox is not installed; scripts/packages-test.txt lists it";
        windowManager.setProcessEnvironment(
            xvfb->environment(QProcessEnvironment::systemEnvironment()));
        windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(windowManager.waitForStarted(5000));
        const bool managing = QTest::qWaitFor(
            [&] {
                return tool(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains(QStringLiteral("window id"));
            },
            10000);
        ASSERT_TRUE(managing) << "openbox did not take over the display";
    }

    // The id of the visible window whose title is `title`, once there is one.
    QString waitForWindow(const QString &title) {
        return tool(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--sync"),
                     QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^") + title + QStringLiteral("$")})
            .section(QLatin1Char('\n'), 0, 0);
    }

    // Where `client` stands in the X server's stacking order (0 at the bottom), -1 if nowhere.
    int stackingPlace(const QString &client) {
        const QStringList lines = tool(QStringLiteral(WDG_X_STACKING), {}).split(QLatin1Char('\n'));
        for (int place = 0; place < lines.size(); ++place) {
            if (lines[place].section(QLatin1Char(' '), 0, 0) == client) {
                return place;
            }
        }
        return -1;
    }

    // The report stands above the main window in the server's own stacking order.
    void expectReportAboveWindow() {
        const QString report = waitForWindow(kReportCaption);
        ASSERT_FALSE(report.isEmpty()) << "no fault report window";
        const int reportPlace = stackingPlace(report);
        const int windowPlace = stackingPlace(window);
        ASSERT_GE(windowPlace, 0);
        EXPECT_GT(reportPlace, windowPlace)
            << tool(QStringLiteral(WDG_X_STACKING), {}).toStdString();
    }

    // Starts the installed program on `scenario` and waits until its window is on the screen.
    // Its runtime directory is the session's own; its live channel is on only when asked for.
    void start(const char *scenario, bool channel = false) {
        std::ofstream(dir.filePath(QStringLiteral("cards.json")).toStdString()) << scenario;
        QProcessEnvironment environment =
            xvfb->environment(QProcessEnvironment::systemEnvironment());
        environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("TERVEX_SIM_CONFIG"),
                           dir.filePath(QStringLiteral("cards.json")));
        environment.insert(QStringLiteral("TERVEX_SIM_TRACE"), tracePath());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        if (channel) {
            environment.remove(QStringLiteral("TERVEX_SIM_CHANNEL"));
        } else {
            environment.insert(QStringLiteral("TERVEX_SIM_CHANNEL"), QStringLiteral("off"));
        }
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(WDG_INSTALLED_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted(5000)) << program.errorString().toStdString();
        window = tool(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--sync"),
                       QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                       QStringLiteral("^") + kCaption})
                     .section(QLatin1Char('\n'), 0, 0);
        ASSERT_FALSE(window.isEmpty()) << "no window " << kCaption.toStdString();
    }

    // Runs an X client on the session's display and gives its output; a failure fails the test.
    QString tool(const QString &name, const QStringList &arguments) {
        QProcess client;
        client.setProcessEnvironment(xvfb->environment(QProcessEnvironment::systemEnvironment()));
        client.start(name, arguments);
        const bool finished = client.waitForFinished(10000);
        if (!finished) {
            client.kill();
            client.waitForFinished(3000);
        }
        const QString errors = QString::fromLocal8Bit(client.readAllStandardError());
        EXPECT_TRUE(finished && client.exitStatus() == QProcess::NormalExit &&
                    client.exitCode() == 0)
            << (name + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))).toStdString()
            << " failed: " << client.errorString().toStdString() << ' ' << errors.toStdString();
        return QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
    }

    // Clicks where a user clicks the control named `name` (the control table's place).
    void click(const char *name) { click(clickPoint(QLatin1String(name))); }

    // Clicks at `place` in the window's client area.
    void click(QPoint place) {
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("mousemove"), QStringLiteral("--window"), window,
              QString::number(place.x()), QString::number(place.y()), QStringLiteral("click"),
              QStringLiteral("1")});
    }

    // Asks the window to close as a window manager does, then waits for the program to end.
    void closeWindow() {
        tool(QStringLiteral(WDG_WM_CLOSE), {window});
        ASSERT_TRUE(program.waitForFinished(5000)) << "still running after WM_DELETE_WINDOW";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }

    QString tracePath() const { return dir.filePath(QStringLiteral("trace.jsonl")); }
    Trace trace() const { return readTrace(tracePath()); }

    // The calls after start-up that the polling timer does not make.
    Trace actions() const {
        const Trace all = trace();
        Trace lines;
        for (size_t index = kStartUpLines; index < all.size(); ++index) {
            if (all[index].contains("op") && !isPoll(all[index])) {
                lines.push_back(all[index]);
            }
        }
        return lines;
    }

    // Waits until `done` holds for the trace, for at most `timeoutMs`.
    bool waitFor(const std::function<bool(const Trace &)> &done, int timeoutMs = 3000) const {
        return QTest::qWaitFor([&] { return done(trace()); }, timeoutMs);
    }
    bool waitForCount(const std::string &op, size_t count, int timeoutMs = 3000) const {
        return waitFor([&](const Trace &lines) { return linesOf(lines, op).size() >= count; },
                       timeoutMs);
    }

    // The window's picture, once it shows more than a plain face; null if it never does.
    QImage screenshot() {
        const QString file = dir.filePath(QStringLiteral("window.png"));
        QImage shot;
        const bool painted = QTest::qWaitFor(
            [&] {
                tool(QStringLiteral("import"), {QStringLiteral("-window"), window, file});
                shot = QImage(file);
                return distinctColours(shot) > 16;
            },
            5000);
        return painted ? shot : QImage();
    }

    static size_t distinctColours(const QImage &image) {
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                colours.insert(image.pixel(x, y));
            }
        }
        return colours.size();
    }

    std::unique_ptr<XvfbSession> xvfb;
    QTemporaryDir dir;
    QProcess windowManager;
    QProcess program;
    QString window;
};

} // namespace desktop
