// The installed program on an X display, driven as a person would: real pointer clicks at the
// controls' places, the window closed through the window manager's protocol. What reached the
// cards is read from the virtual card library's trace.
#include <string>
#include <vector>

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cardlib/tervex.h"
#include "tests/fixtures/DesktopSession.h"

namespace {

using namespace desktop;

// Card 0, the one selected at start, has its TTL outputs wired back to its TTL inputs.
constexpr const char *kTwoCards = R"({"cards": [
    {"name": "Loop card", "id": 17, "loopback": true, "outputs": 17, "inputs": 5},
    {"name": "Plain card", "id": 18}]})";

std::vector<std::string> opsOf(const Trace &lines) {
    std::vector<std::string> ops;
    for (const json &line : lines) {
        ops.push_back(line.value("op", line.value("event", "")));
    }
    return ops;
}

// Every field of `expected` is in `line` with the same value.
::testing::AssertionResult holds(const json &line, const json &expected) {
    for (const auto &[key, value] : expected.items()) {
        if (!line.contains(key) || line[key] != value) {
            return ::testing::AssertionFailure()
                   << line.dump() << " differs from " << key << ": " << value.dump();
        }
    }
    return ::testing::AssertionSuccess();
}

TEST_F(DesktopSession, OpensItsWindowAfterQueryingEveryCardInOrder) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));

    const Trace lines = trace();
    ASSERT_GE(lines.size(), kStartUpLines);
    const Trace startUp(lines.begin(), lines.begin() + kStartUpLines);
    EXPECT_EQ(opsOf(startUp), (std::vector<std::string>{
                                  "GetNumCards", "TervexCard_Lock", "QueryCardID", "QueryCardName",
                                  "TervexCard_Lock", "QueryCardID", "QueryCardName"}));
    EXPECT_TRUE(holds(startUp[0], {{"result", 2}}));
    for (size_t index = 1; index < kStartUpLines; ++index) {
        EXPECT_TRUE(holds(startUp[index], {{"card", (index - 1) / 3}, {"status", 0}}));
    }

    // Without a window manager there is no frame: the window is the client area.
    EXPECT_EQ(tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), window})
                  .section(QLatin1Char('\n'), 2, 2)
                  .trimmed()
                  .toStdString(),
              "Geometry: 768x480");
    // The title a window manager shows.
    EXPECT_EQ(tool(QStringLiteral("xprop"),
                   {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_NAME")})
                  .toStdString(),
              "_NET_WM_NAME(UTF8_STRING) = \"" + kCaption.toStdString() + '"');
    const QImage shot = screenshot();
    ASSERT_FALSE(shot.isNull()) << "the window shows no controls";
    EXPECT_EQ(shot.size(), QSize(768, 480));
}

TEST_F(DesktopSession, TimingTestPetsTheCardEverySecondUntilCancelled) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));

    click("GoWDGButton");
    ASSERT_TRUE(waitForCount("WDG_Pet", 2, 4000));
    click("CancelWDGButton");
    ASSERT_TRUE(waitForCount("WDG_Stop", 1));
    // A pet still due would come within a second of the cancel.
    QTest::qWait(1300);

    const Trace lines = actions();
    ASSERT_EQ(opsOf(lines),
              (std::vector<std::string>{"TERVEX_GenericVendorWrite", "WDG_SetResetDuration",
                                        "WDG_Start", "WDG_ReadStatus", "WDG_Pet", "WDG_ReadStatus",
                                        "WDG_Pet", "WDG_Stop"}));
    for (const json &line : lines) {
        EXPECT_TRUE(holds(line, {{"card", 0}, {"status", 0}}));
    }
    EXPECT_TRUE(holds(lines[0], {{"request", 64}, {"value", 4000}, {"index", 85}, {"length", 0}}));
    EXPECT_TRUE(holds(lines[1], {{"duration", 1.0}}));
    // The watchdog is still running at each pet: status bit 0.
    EXPECT_EQ(lines[3]["cell"].get<unsigned>() & 1u, 1u);
    EXPECT_EQ(lines[5]["cell"].get<unsigned>() & 1u, 1u);
    const double start = lines[2]["t"];
    const double firstPet = lines[4]["t"];
    const double secondPet = lines[6]["t"];
    EXPECT_GE(firstPet - start, 0.98);
    EXPECT_LE(firstPet - start, 1.25);
    EXPECT_GE(secondPet - firstPet, 0.98);
    EXPECT_LE(secondPet - firstPet, 1.25);
}

TEST_F(DesktopSession, TimingTestRunsUntilTheCardBarksAndThenReadsNoMore) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));

    click("GoWDGButton");
    // Five pets a second apart, then the 4 s period runs out: about 9 s after the click.
    const auto barkNoticed = [](const Trace &lines) {
        bool barked = false;
        for (const json &line : lines) {
            barked = barked || line.value("event", "") == "bark";
            if (barked && line.value("op", "") == "WDG_ReadStatus" &&
                (line["cell"].get<unsigned>() & 1u) == 0) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitFor(barkNoticed, 15000));
    QTest::qWait(400); // no read may follow the time-out

    Trace lines;
    for (const json &line : trace()) {
        if (line.contains("event") || (line.contains("op") && !isPoll(line))) {
            lines.push_back(line);
        }
    }
    const Trace pets = linesOf(lines, "WDG_Pet");
    ASSERT_EQ(pets.size(), 5u) << "never a sixth pet";
    const double started = linesOf(lines, "WDG_Start").at(0)["t"];
    double previous = started;
    for (const json &pet : pets) {
        EXPECT_NEAR(pet["t"].get<double>() - previous, 1.0, 0.05) << pet.dump();
        previous = pet["t"];
    }
    // After the fifth pet: the sixth tick's read, then one read every 100 ms until the bark.
    Trace reads;
    for (const json &read : linesOf(lines, "WDG_ReadStatus")) {
        if (read["t"].get<double>() > previous) {
            reads.push_back(read);
        }
    }
    ASSERT_GE(reads.size(), 30u);
    EXPECT_NEAR(reads[0]["t"].get<double>() - previous, 1.0, 0.05);
    for (size_t index = 1; index < reads.size(); ++index) {
        EXPECT_NEAR(reads[index]["t"].get<double>() - reads[index - 1]["t"].get<double>(), 0.1,
                    0.03)
            << reads[index].dump();
    }
    const json &last = reads.back();
    EXPECT_EQ(last["cell"].get<unsigned>() & 0x81u, 0x80u) << "timed out, IRQ generated";
    for (size_t index = 0; index + 1 < reads.size(); ++index) {
        EXPECT_EQ(reads[index]["cell"].get<unsigned>() & 1u, 1u) << reads[index].dump();
    }
    double bark = 0.0;
    for (const json &line : lines) {
        if (line.value("event", "") == "bark") {
            bark = line["t"];
        }
    }
    EXPECT_NEAR(bark - previous, 4.0, 0.001) << "the card barks one period after the last pet";
    EXPECT_LE(last["t"].get<double>() - bark, 0.105);
}

TEST_F(DesktopSession, EventRequestTakesTheChosenActionAndIsAbortedOnce) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));

    click("SoftRestartRadio");
    click("DisableWDGCheck");
    click("WDGEventButton");
    ASSERT_TRUE(waitForCount("WDG_HandleEvent", 1));
    click("AbortButton");
    ASSERT_TRUE(waitForCount("WDG_AbortEventRequest", 1));
    click("AbortButton");
    ASSERT_TRUE(waitForCount("WDG_AbortEventRequest", 2));

    const Trace lines = actions();
    ASSERT_EQ(opsOf(lines), (std::vector<std::string>{"WDG_HandleEvent", "WDG_AbortEventRequest",
                                                      "WDG_AbortEventRequest"}));
    EXPECT_TRUE(holds(lines[0], {{"card", 0}, {"action", 3}, {"status", 0}}));
    EXPECT_TRUE(holds(lines[1], {{"card", 0}, {"status", 0}}));
    // Nothing is pending any more.
    EXPECT_EQ(lines[2]["card"], 0);
    EXPECT_NE(lines[2]["status"], 0);
}

TEST_F(DesktopSession, OutputBoxWritesAllOutputsAndEveryTickPollsBothInputs) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));

    // Outputs 0x11 at power-on: clearing "TTL Out 0" leaves "TTL Out 1".
    click("DOCheck0");
    ASSERT_TRUE(waitForCount("DO_WriteAll", 1));
    click("DICheck");
    click("ADCCheck");
    ASSERT_TRUE(waitForCount("AI_Enable", 1));
    ASSERT_TRUE(waitForCount("AI_ReadAll", 6));

    const Trace lines = trace();
    EXPECT_EQ(opsOf(actions()), (std::vector<std::string>{"DO_WriteAll", "AI_Enable"}));
    EXPECT_TRUE(holds(linesOf(lines, "DO_WriteAll")[0], {{"card", 0}, {"value", 16}}));
    EXPECT_TRUE(holds(linesOf(lines, "AI_Enable")[0], {{"card", 0}, {"status", 0}}));

    // Each tick after the analog box was checked: readback, digital read, analog read. The
    // digital inputs 0x05 show TTL In 1 following TTL Out 1 and TTL In 0 following TTL Out 0.
    const auto enabled = std::find_if(lines.begin(), lines.end(), [](const json &line) {
        return line.value("op", "") == "AI_Enable";
    });
    const Trace polled(
        std::find_if(enabled, lines.end(),
                     [](const json &line) { return line.value("op", "") == "DO_ReadbackAll"; }),
        lines.end());
    std::vector<double> tickTimes;
    for (size_t index = 0; index + 3 <= polled.size(); index += 3) {
        SCOPED_TRACE(index);
        ASSERT_EQ(opsOf(Trace(polled.begin() + static_cast<long>(index),
                              polled.begin() + static_cast<long>(index) + 3)),
                  (std::vector<std::string>{"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll"}));
        EXPECT_TRUE(holds(polled[index], {{"card", 0}, {"cell", 16}}));
        EXPECT_TRUE(holds(polled[index + 1], {{"card", 0}, {"byte", 0x25}}));
        EXPECT_TRUE(holds(polled[index + 2], {{"card", 0}, {"status", 0}}));
        EXPECT_EQ(polled[index + 2]["values"].size(), std::size_t{TERVEX_ANALOG_COUNT});
        tickTimes.push_back(polled[index]["t"]);
    }
    ASSERT_GE(tickTimes.size(), 5u);
    const double meanInterval =
        (tickTimes.back() - tickTimes.front()) / static_cast<double>(tickTimes.size() - 1);
    EXPECT_GE(meanInterval, 0.09);
    EXPECT_LE(meanInterval, 0.2);
}

TEST_F(DesktopSession, PwmAndSpeakerButtonsSendTheirChannelDutyAndTone) {
    struct Case {
        const char *button;
        json call;
    };
    const Case cases[] = {
        {"PWMButton2", {{"op", "DO_SetPWM"}, {"channel", 2}, {"duty", 128}, {"run", -1}}},
        {"PWMStopButton2", {{"op", "DO_SetPWM"}, {"channel", 2}, {"duty", 128}, {"run", 0}}},
        {"PWMButton0", {{"op", "DO_SetPWM"}, {"channel", 0}, {"duty", 128}, {"run", -1}}},
        {"Speaker2kButton", {{"op", "Speaker_SetFreq"}, {"tone", 2000}}},
        {"SpeakerFEFFButton", {{"op", "Speaker_SetFreq"}, {"tone", 65279}}},
        {"SpeakerOffButton", {{"op", "Speaker_SetFreq"}, {"tone", 0}}},
    };
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));

    size_t count = 0;
    for (const Case &button : cases) {
        SCOPED_TRACE(button.button);
        click(button.button);
        ++count;
        ASSERT_TRUE(waitFor([&](const Trace &) { return actions().size() >= count; }));
        const Trace lines = actions();
        ASSERT_EQ(lines.size(), count);
        EXPECT_TRUE(holds(lines.back(), button.call));
        EXPECT_TRUE(holds(lines.back(), {{"card", 0}, {"status", 0}}));
    }
}

TEST_F(DesktopSession, ClosingThroughTheWindowManagerAbortsEveryCardsRequestAndExits) {
    ASSERT_NO_FATAL_FAILURE(start(kTwoCards));
    click("WDGEventButton");
    ASSERT_TRUE(waitForCount("WDG_HandleEvent", 1));

    ASSERT_NO_FATAL_FAILURE(closeWindow());

    const Trace lines = actions();
    ASSERT_EQ(opsOf(lines),
              (std::vector<std::string>{"WDG_HandleEvent", "GetNumCards", "WDG_AbortEventRequest",
                                        "WDG_AbortEventRequest"}));
    // Card 0's request was pending; card 1 had none.
    EXPECT_TRUE(holds(lines[2], {{"card", 0}, {"status", 0}}));
    EXPECT_EQ(lines[3]["card"], 1);
    EXPECT_NE(lines[3]["status"], 0);
}

// A kiosk runs no window manager: the window mapped last is on top, and the report must be it.
TEST_F(DesktopSession, StartUpFaultIsReportedAboveTheWindowWithoutAWindowManager) {
    ASSERT_NO_FATAL_FAILURE(start(R"({"cards": [{"faults": [
        {"op": "DO_ReadbackAll", "raise": "bus lost", "times": 1}]}, {}]})"));
    ASSERT_NO_FATAL_FAILURE(expectReportAboveWindow());
    // The open report keeps neither the window from closing nor the program from ending.
    ASSERT_NO_FATAL_FAILURE(closeWindow());
}

TEST_F(DesktopSession, UnderAWindowManagerTheReportStaysAboveAndClosingEndsTheFaultingProgram) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    ASSERT_NO_FATAL_FAILURE(start(R"({"cards": [{"faults": [
        {"op": "DO_ReadbackAll", "raise": "readback lost", "after": 3}]}, {}]})"));
    ASSERT_NO_FATAL_FAILURE(expectReportAboveWindow());
    // Every tick faults; a click on the window's log view activates it under the report.
    ASSERT_TRUE(waitFor([](const Trace &lines) {
        size_t faults = 0;
        for (const json &line : linesOf(lines, "DO_ReadbackAll")) {
            faults += line.contains("fault") ? 1 : 0;
        }
        return faults >= 10;
    }));
    click(QPoint(40, 100));
    QTest::qWait(300);
    ASSERT_NO_FATAL_FAILURE(expectReportAboveWindow());
    ASSERT_NO_FATAL_FAILURE(closeWindow());
}

// The front panel opens beside the window, where the report would open too: the report keeps
// clear of it and stays on the screen.
TEST_F(DesktopSession, TheReportKeepsClearOfTheFrontPanel) {
    // Where a window stands on the screen; with no window manager running, its frame is it.
    const auto screenGeometry = [this](const QString &id) {
        QRect geometry;
        for (const QString &line :
             tool(QStringLiteral("xdotool"),
                  {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id})
                 .split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (key == QLatin1String("X")) {
                geometry.moveLeft(value);
            } else if (key == QLatin1String("Y")) {
                geometry.moveTop(value);
            } else if (key == QLatin1String("WIDTH")) {
                geometry.setWidth(value);
            } else if (key == QLatin1String("HEIGHT")) {
                geometry.setHeight(value);
            }
        }
        return geometry;
    };
    xvfb = std::make_unique<XvfbSession>(QStringLiteral("1920x1080x24"));
    ASSERT_EQ(xvfb->error().toStdString(), "");
    ASSERT_NO_FATAL_FAILURE(start(
        R"({"cards": [{"faults": [{"op": "WDG_ReadTemp", "raise": "sensor lost"}]}]})", true));
    QProcess panel;
    panel.setProcessEnvironment(program.processEnvironment());
    panel.start(QStringLiteral(WDG_INSTALLED_PANEL), {});
    ASSERT_TRUE(panel.waitForStarted(5000)) << panel.errorString().toStdString();
    const QString panelWindow =
        tool(QStringLiteral("xdotool"),
             {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
              QStringLiteral("--classname"), QStringLiteral("wdg-virtual-card")})
            .section(QLatin1Char('\n'), 0, 0);
    ASSERT_FALSE(panelWindow.isEmpty());
    // Placed once it is mapped.
    QTest::qWait(300);
    const QRect panelFrame = screenGeometry(panelWindow);
    ASSERT_FALSE(panelFrame.isEmpty());

    click("TempButton");
    const QRect report = screenGeometry(waitForWindow(kReportCaption));
    EXPECT_FALSE(report.intersects(panelFrame))
        << "report " << report.x() << "," << report.y() << " " << report.width() << "x"
        << report.height() << ", panel " << panelFrame.x() << "," << panelFrame.y() << " "
        << panelFrame.width() << "x" << panelFrame.height();
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(report));
    EXPECT_FALSE(report.intersects(screenGeometry(window)));

    panel.terminate();
    EXPECT_TRUE(panel.waitForFinished(5000));
    ASSERT_NO_FATAL_FAILURE(closeWindow());
}

} // namespace
