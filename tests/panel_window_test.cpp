// The front panel window over the live channel of this process's virtual cards: what each card
// shows, the LED flashing cyan on each pet, the switches and sliders driving the card, and
// the window following the program's cards as they come and go.
#include <gmock/gmock.h>

#include <map>
#include <set>

#include <QCheckBox>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "BenchCard.h"
#include "EventCounter.h"
#include "FormDriver.h"
#include "PanelFixture.h"
#include "display/Readouts.h"
#include "panel/AmountBar.h"
#include "panel/HandleSlider.h"
#include "panel/ReadingsPlot.h"

namespace {

using namespace tervex_sim;

QString text(QLabel *label) {
    return label->text();
}

class PanelWindowTest : public PanelFixture {};

TEST_F(PanelWindowTest, ShowsEachCardAsTheProgramHasIt) {
    setUpBenchCard();
    setTime(2.0);

    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    const CardPanel &p = cardPanel(0);
    EXPECT_EQ(w.cards->tabText(0), QStringLiteral("Card 0"));
    EXPECT_EQ(w.cards->tabToolTip(1),
              QStringLiteral("Card 1: Virtual Tervex WDG card 1 (simulated)"));
    EXPECT_EQ(text(p.name), QStringLiteral("Bench"));
    EXPECT_EQ(text(w.status),
              QStringLiteral("Following the program of process %1, 2 virtual cards").arg(getpid()));
    EXPECT_EQ(text(p.led), QStringLiteral("LED: green"));
    EXPECT_EQ(text(p.watchdog), QStringLiteral("Watchdog: running"));
    EXPECT_EQ(p.timeLeft->maximum(), 2000);
    EXPECT_EQ(p.timeLeft->value(), 1000);
    EXPECT_EQ(text(p.timeLeftText), QStringLiteral("1.0 s left"));
    EXPECT_EQ(text(p.timing), QStringLiteral("Period 2000 ms, reset 1.5 s"));
    EXPECT_EQ(text(p.reset), QStringLiteral("Reset: released"));
    EXPECT_EQ(text(p.request), QStringLiteral("Event request: \"Soft\" Restart pending"));
    EXPECT_EQ(text(p.completed), QStringLiteral("Completed: none"));
    EXPECT_FALSE(p.irq->isChecked());
    // Bits 0, 2 and 4 set, in the main window's order and names.
    const std::pair<const char *, bool> outputs[] = {{"TTL Out 0", true},
                                                     {"TTL Out 1", true},
                                                     {"Relay Out 0", false},
                                                     {"FET Out 0", false},
                                                     {"FET Out 1", true}};
    ASSERT_EQ(std::size(outputs), p.outputs.size());
    for (std::size_t i = 0; i < p.outputs.size(); ++i) {
        EXPECT_EQ(p.outputs[i]->text().toStdString(), outputs[i].first);
        EXPECT_EQ(p.outputs[i]->isChecked(), outputs[i].second) << outputs[i].first;
    }
    EXPECT_EQ(p.pwm[2]->value(), 77);
    EXPECT_EQ(text(p.pwmText[2]), QStringLiteral("duty 77, running"));
    EXPECT_EQ(text(p.pwmText[0]), QStringLiteral("duty 128, stopped"));
    EXPECT_EQ(text(p.speaker), QStringLiteral("Speaker: tone 3"));
    EXPECT_EQ(text(p.converter), QStringLiteral("Analog converter: on"));
    // As the main window writes them, the external channel less its 460 mV with the raw value.
    const QStringList readings = {"Internal Temp: 36.5°C",
                                  "Humidity: 41.0 %RH",
                                  "12V Power: 12100.0 mV",
                                  "3.3V Power: 3310.0 mV",
                                  "External Temp: 260.0 mV (raw 720.0 mV)",
                                  "Light Sensor: 900.0 mV"};
    for (std::size_t i = 0; i < p.readings.size(); ++i) {
        EXPECT_EQ(text(p.readings[i]), readings[static_cast<qsizetype>(i)]);
    }
    EXPECT_GE(p.plot->sampleCount(), 1u);
    // The drive side starts from what the card senses.
    EXPECT_TRUE(p.inputs[0]->isChecked());
    EXPECT_FALSE(p.inputs[1]->isChecked());
    EXPECT_TRUE(p.inputs[2]->isChecked());
    EXPECT_FALSE(p.fan->isChecked());
    EXPECT_EQ(p.sliders[0]->value(), 42);
    EXPECT_EQ(text(p.sliderValues[0]), QStringLiteral("41.5°C"));
    EXPECT_EQ(p.sliders[1]->value(), 12100);
    EXPECT_THAT(callsOf("change"), ::testing::IsEmpty()) << "showing drives nothing";

    // The bark: request completed, reset held, IRQ.
    setTime(3.6);
    ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: red"); }));
    ASSERT_TRUE(waitUntil([&] { return p.irq->isChecked(); }));
    EXPECT_EQ(text(p.watchdog), QStringLiteral("Watchdog: barked"));
    EXPECT_EQ(text(p.reset), QStringLiteral("Reset: held"));
    EXPECT_EQ(text(p.request), QStringLiteral("Event request: none"));
    EXPECT_EQ(text(p.completed), QStringLiteral("Completed: \"Soft\" Restart"));
    EXPECT_EQ(p.timeLeft->value(), 0);
    EXPECT_EQ(text(p.timeLeftText), QStringLiteral("-")) << "a barked watchdog counts nothing";
    // Card 1's watchdog was never started: no time runs. Out of sight, its panel waits for its
    // tab to open, and then shows the latest state at once.
    EXPECT_EQ(text(cardPanel(1).watchdog), QString());
    w.cards->setCurrentIndex(1);
    EXPECT_EQ(text(cardPanel(1).watchdog), QStringLiteral("Watchdog: idle"));
    EXPECT_EQ(text(cardPanel(1).timeLeftText), QStringLiteral("-"));
}

TEST_F(PanelWindowTest, LedFlashesCyanOnEachPetLongEnoughToBeSeen) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    ASSERT_EQ(WDG_Start(0), Ok);
    for (const double second : {1.0, 2.0}) {
        setTime(second);
        ASSERT_EQ(WDG_Pet(0), Ok);
        ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: cyan"); }));
        // The model's flash is over at once; the panel holds it a moment.
        setTime(second + 0.5);
        QCoreApplication::processEvents();
        EXPECT_EQ(text(p.led), QStringLiteral("LED: cyan"));
        ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: green"); }));
    }
    setTime(5.0);
    ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: amber"); }));
    setTime(6.0);
    ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: red"); }));
}

// A state reply repaints what it changed and nothing around it: here the input the card now
// senses, over the copied picture of its group box; no readout, bar or slider whose value stayed,
// nor the plot whose sample moved no pixel, nor the tab widget and window behind.
TEST_F(PanelWindowTest, AStateReplyRepaintsOnlyWhatItChanged) {
    setTime(2.0); // the manual clock stands: the readings and the time left stay
    PanelWindow &w = startPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    ASSERT_TRUE(nextStateReply(p));
    ASSERT_FALSE(p.inputs[0]->isChecked());
    EventCounter counter(QEvent::Paint);
    for (QWidget *widget : w.findChildren<QWidget *>()) {
        widget->installEventFilter(&counter);
    }
    w.installEventFilter(&counter);

    setInputs(0, 0x01);
    ASSERT_TRUE(waitUntil([&] { return p.inputs[0]->isChecked(); }));
    ASSERT_TRUE(nextStateReply(p));
    EXPECT_GE(counter.counts[p.inputs[0]], 1);
    const std::set<QWidget *> changed = {p.inputs[0], p.inputs[0]->parentWidget()};
    for (const auto &[widget, times] : counter.counts) {
        EXPECT_TRUE(changed.contains(widget))
            << widget->metaObject()->className() << " \"" << widget->accessibleName().toStdString()
            << "\" painted " << times << " times";
    }
}

// New readings lay out nothing around them: a card's panel and the page that scrolls it get no
// layout request from a state reply whose texts keep their sizes.
TEST_F(PanelWindowTest, NewReadingsLayOutNothingAroundThem) {
    setTime(2.0);
    PanelWindow &w = startPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    ASSERT_TRUE(nextStateReply(p));
    EventCounter counter(QEvent::LayoutRequest);
    p.installEventFilter(&counter);
    w.cards->currentWidget()->installEventFilter(&counter);
    for (const double seconds : {40.0, 80.0, 120.0}) {
        const QString before = p.readings[2]->text();
        setTime(seconds);
        ASSERT_TRUE(nextStateReply(p));
        EXPECT_NE(p.readings[2]->text(), before) << "the readings drift";
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.total(), 0);
}

// A slider that follows a reading repaints when its handle moves a pixel: values under the same
// pixel are taken (its value, what a screen reader hears) without a repaint.
TEST_F(PanelWindowTest, ASliderFollowingAReadingRepaintsWhenItsHandleMoves) {
    HandleSlider slider(Qt::Horizontal, nullptr);
    slider.setRange(0, 100000); // far more values than pixels
    slider.resize(200, 24);
    slider.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&slider));
    EventCounter counter(QEvent::Paint);
    slider.installEventFilter(&counter);
    const auto paintsAfter = [&](int value) {
        slider.setValue(value);
        QCoreApplication::processEvents();
        EXPECT_EQ(slider.value(), value);
        return counter.counts[&slider];
    };
    ASSERT_EQ(paintsAfter(50000), 1);
    EXPECT_EQ(paintsAfter(50001), 1) << "the same pixel";
    EXPECT_EQ(paintsAfter(50002), 1) << "the same pixel";
    EXPECT_EQ(paintsAfter(60000), 2) << "the handle moved";
    EXPECT_EQ(paintsAfter(50001), 3) << "and back";
}

// The hold counts from the cyan event on the panel's clock (here a manual one, its timer's ticks
// delivered by the test): a state reply that still says cyan does not lengthen it, and a pet
// during a hold starts it anew.
TEST_F(PanelWindowTest, FlashHoldRunsFromTheCyanEventOnly) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    qint64 ms = 0;
    p.setHoldClock([&ms] { return ms; });
    const auto ledAt = [&](qint64 at) {
        ms = at;
        p.endFlashHoldIfDue();
        return text(p.led);
    };
    ASSERT_EQ(WDG_Start(0), Ok);

    setTime(1.0);
    ASSERT_EQ(WDG_Pet(0), Ok); // the cyan event, at ms 0
    ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: cyan"); }));
    // 50 ms into the card's flash, 250 ms into the hold: a state reply says cyan.
    setTime(1.05);
    ms = 250;
    ASSERT_TRUE(nextStateReply(p));
    // The card's flash ends; its green event and a green state reply wait for the hold's end.
    setTime(1.2);
    ASSERT_TRUE(nextStateReply(p));
    EXPECT_EQ(text(p.led), QStringLiteral("LED: cyan"));
    EXPECT_EQ(ledAt(CardPanel::kFlashHoldMs - 1), QStringLiteral("LED: cyan"));
    EXPECT_EQ(ledAt(CardPanel::kFlashHoldMs), QStringLiteral("LED: green"));

    // Pets 200 ms apart: the second one's hold ends its own kFlashHoldMs after it.
    ms = 1000;
    setTime(2.0);
    ASSERT_EQ(WDG_Pet(0), Ok);
    ASSERT_TRUE(waitUntil([&] { return text(p.led) == QStringLiteral("LED: cyan"); }));
    setTime(2.15);
    ASSERT_TRUE(nextStateReply(p)); // green, held back
    ms = 1200;
    setTime(2.2);
    ASSERT_EQ(WDG_Pet(0), Ok);
    setTime(2.35);
    ASSERT_TRUE(nextStateReply(p)); // the second cyan event came before this reply
    EXPECT_EQ(ledAt(1000 + CardPanel::kFlashHoldMs), QStringLiteral("LED: cyan"));
    EXPECT_EQ(ledAt(1200 + CardPanel::kFlashHoldMs - 1), QStringLiteral("LED: cyan"));
    EXPECT_EQ(ledAt(1200 + CardPanel::kFlashHoldMs), QStringLiteral("LED: green"));
}

// The tab follows the card the program's window shows; a tab the user opens stays open until
// the window shows another card.
TEST_F(PanelWindowTest, TheTabFollowsTheWindowsCardAndTheUsersChoiceHolds) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    const auto userOpens = [&](int tab) {
        QTabBar *bar = w.cards->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
        ASSERT_EQ(w.cards->currentIndex(), tab);
    };
    EXPECT_EQ(w.cards->currentIndex(), 0) << "no card shown in a window yet";

    TervexSim_ShowCard(1);
    ASSERT_TRUE(waitUntil([&] { return w.shownPanel() == &cardPanel(1); }));
    userOpens(0);
    ASSERT_TRUE(nextStateReply(cardPanel(0)));
    ASSERT_TRUE(nextStateReply(cardPanel(0)));
    EXPECT_EQ(w.shownPanel(), &cardPanel(0)) << "the user's choice holds";

    // The window shows card 0, then card 1 again: each change is followed.
    TervexSim_ShowCard(0);
    ASSERT_TRUE(nextStateReply(cardPanel(0)));
    userOpens(1);
    ASSERT_TRUE(nextStateReply(cardPanel(0)));
    EXPECT_EQ(w.shownPanel(), &cardPanel(1));
    TervexSim_ShowCard(1);
    ASSERT_TRUE(nextStateReply(cardPanel(0)));
    EXPECT_EQ(w.shownPanel(), &cardPanel(1));
    TervexSim_ShowCard(0);
    ASSERT_TRUE(waitUntil([&] { return w.shownPanel() == &cardPanel(0); }));

    // A program that ends and starts again: its window's card is followed from its first reply,
    // also when it is the card the window showed before.
    TervexSim_ShowCard(1);
    ASSERT_TRUE(waitUntil([&] { return w.shownPanel() == &cardPanel(1); }));
    setChannelPath("");
    ASSERT_TRUE(waitUntil([&] { return w.cards->count() == 0; }));
    ASSERT_EQ(setChannelPath(channelPath()), "");
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return w.shownPanel() == &cardPanel(1); }));
}

// On a screen lower than the panel (1366 x 768, under a window manager that adds a title bar
// of 20 pixels and a border) the window opens within the screen less that frame, and a card's
// panel scrolls to what the keyboard reaches; on a taller window the plot takes the room.
TEST_F(PanelWindowTest, FitsALowScreenScrollsToWhatTheKeyboardReachesAndGivesThePlotRoom) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    // As it opens where the screen is high enough, the card's panel shows whole.
    setTime(2.0);
    ASSERT_TRUE(waitUntil([&] { return !p.name->text().isEmpty(); }));
    QCoreApplication::processEvents();
    const auto *page = qobject_cast<const QScrollArea *>(w.cards->currentWidget());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->verticalScrollBar()->isVisible())
        << p.sizeHint().height() << " in " << page->viewport()->height();

    const QRect room(0, 0, 1366, 768);
    const QSize frame(2, 25);
    ASSERT_GT(w.height() + frame.height(), room.height()) << "a screen lower than the panel";
    w.placeOn(room, QRect(299, 144, 768, 480), frame);
    EXPECT_TRUE(room.contains(QRect(w.pos(), w.size() + frame)));
    EXPECT_LE(w.minimumSizeHint().height(), room.height() / 2)
        << "a window manager may make it low";
    QCoreApplication::processEvents();
    QSlider *last = p.sliders.back();
    EXPECT_TRUE(last->visibleRegion().isEmpty()) << "below the window's bottom at first";
    QApplication::setActiveWindow(&w);
    p.sliders[3]->setFocus();
    QTest::keyClick(p.sliders[3], Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), last);
    QCoreApplication::processEvents();
    EXPECT_FALSE(last->visibleRegion().isEmpty()) << "scrolled into sight";

    const int plotHeight = p.plot->height();
    w.resize(w.width(), p.sizeHint().height() + 300);
    QCoreApplication::processEvents();
    EXPECT_GE(p.plot->height(), plotHeight + 250) << "the plot grows with the window";
}

TEST_F(PanelWindowTest, SwitchesAndSlidersDriveTheCard) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(1);
    w.cards->setCurrentIndex(1);

    clickBox(p.inputs[4]);
    clickBox(p.inputs[1]);
    EXPECT_TRUE(waitUntil([] { return card(1)->inputs == 0x12; }));
    clickBox(p.fan);
    EXPECT_TRUE(waitUntil([] { return !card(1)->fanGood; }));

    p.sliders[0]->setFocus();
    QTest::keyClick(p.sliders[0], Qt::Key_End);
    EXPECT_TRUE(waitUntil([] { return card(1)->temperature == 125.0; }));
    EXPECT_EQ(text(p.sliderValues[0]), QStringLiteral("125.0°C"));
    QTest::keyClick(p.sliders[1], Qt::Key_Home);
    EXPECT_TRUE(waitUntil([] { return card(1)->analog[2] == 10000.0; }));
    EXPECT_EQ(statusByte(1) & TERVEX_STATUS_MASK(TERVEX_STATUS_NO_UNDERVOLTAGE), 0u)
        << "undervoltage";
    EXPECT_EQ(card(0)->inputs, 0) << "only the card shown is driven";
    EXPECT_TRUE(card(0)->fanGood);
    // Each change is one event line in the trace.
    EXPECT_EQ(callsOf("change").size(), 5u);
}

TEST_F(PanelWindowTest, FollowsTheProgramsCardsAsTheyComeAndGo) {
    ASSERT_EQ(loadScenario(R"({"cards": []})"), "");
    PanelWindow &w = startPanel();
    const QString none =
        QStringLiteral("The program (process %1) has no virtual cards").arg(getpid());
    ASSERT_TRUE(waitUntil([&] { return text(w.status) == none; }));
    EXPECT_EQ(w.cards->count(), 0);

    loadDefaultCards();
    ASSERT_TRUE(waitUntil([&] { return w.cards->count() == 2; }));

    // Card 1 goes while the panel still shows it: the change is refused, nothing changes.
    ASSERT_EQ(loadScenario(R"({"cards": [{}]})"), "");
    clickBox(cardPanel(1).fan);
    ASSERT_TRUE(waitUntil([&] {
        return text(w.status) ==
               QStringLiteral("The program refused: /card: 1 is not a card, the program has 1");
    }));
    ASSERT_TRUE(waitUntil([&] { return w.cards->count() == 1; }));

    // The program ends, another one starts at the same place.
    setChannelPath("");
    ASSERT_TRUE(waitUntil([&] {
        return text(w.status) == QStringLiteral("The program has ended: waiting for the next one");
    }));
    EXPECT_EQ(w.cards->count(), 0);
    ASSERT_EQ(setChannelPath(channelPath()), "");
    EXPECT_TRUE(waitUntil([&] { return w.cards->count() == 1; }));
}

TEST_F(PanelWindowTest, SaysSoWhenTheProgramServesTooManyToolsAlready) {
    std::vector<std::unique_ptr<ChannelClient>> tools;
    for (int i = 0; i < 8; ++i) {
        tools.push_back(std::make_unique<ChannelClient>(channelPath()));
        tools.back()->send("{\"get\": \"state\"}\n");
        ASSERT_THAT(tools.back()->readLine(), ::testing::HasSubstr("\"reply\":\"state\""));
    }
    PanelWindow &w = startPanel();
    const QString refused =
        QStringLiteral("Closed by the program at %1: refused: 8 tools are connected already; "
                       "trying again every second")
            .arg(QString::fromStdString(channelPath()));
    ASSERT_TRUE(waitUntil([&] { return text(w.status) == refused; }))
        << text(w.status).toStdString();
    // It keeps saying so while it tries again, and follows once a tool has gone.
    QElapsedTimer retried;
    retried.start();
    while (retried.elapsed() < 1500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_EQ(text(w.status), refused);
    }
    tools.pop_back();
    EXPECT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
}

// A program of this user that makes no channel where the panel looks: the panel says so rather
// than that none runs, for the program chosen by its process id and, in this session, for any
// program. (The program is played by a process of the program's name.)
TEST_F(PanelWindowTest, SaysWhenTheProgramsChannelIsOffOrElsewhere) {
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString program = runtime.filePath(QStringLiteral("wdg-sample"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program));
    struct Case {
        const char *channel;   // TERVEX_SIM_CHANNEL, nullptr: unset
        bool runtimeDirectory; // the program's: without one it is looked for only by its id
        QString says;
    };
    const Case cases[] = {
        {"off", true, QStringLiteral("runs with its live channel off (TERVEX_SIM_CHANNEL=off)")},
        {"", true, QStringLiteral("runs with its live channel off (TERVEX_SIM_CHANNEL=)")},
        {"/tmp/elsewhere.sock", true,
         QStringLiteral("has its live channel at /tmp/elsewhere.sock: follow it with --socket")},
        {nullptr, false,
         QStringLiteral("runs with its live channel off (it has no XDG_RUNTIME_DIR)")},
    };
    for (const Case &tried : cases) {
        QProcess running;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("TERVEX_SIM_CHANNEL"));
        if (tried.channel) {
            environment.insert(QStringLiteral("TERVEX_SIM_CHANNEL"),
                               QString::fromUtf8(tried.channel));
        }
        if (!tried.runtimeDirectory) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        }
        running.setProcessEnvironment(environment);
        running.start(program, {QStringLiteral("30")});
        ASSERT_TRUE(running.waitForStarted());
        const QString expected =
            QStringLiteral("wdg-sample (process %1) ").arg(running.processId()) + tried.says;
        PanelTarget byPid;
        byPid.pid = running.processId();
        std::vector<PanelTarget> targets = {byPid};
        if (tried.runtimeDirectory) {
            targets.emplace_back();
        }
        for (const PanelTarget &target : targets) {
            PanelWindow panel(target);
            panel.start();
            EXPECT_TRUE(waitUntil([&] { return text(panel.status) == expected; }))
                << text(panel.status).toStdString();
        }
        running.kill();
        running.waitForFinished();
    }
    // Chosen by its process id, a program of another session is told of where its channel is.
    const QTemporaryDir theirs;
    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TERVEX_SIM_CHANNEL"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), theirs.path());
    running.setProcessEnvironment(environment);
    running.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());
    PanelTarget byPid;
    byPid.pid = running.processId();
    PanelWindow panel(byPid);
    panel.start();
    const QString expected =
        QStringLiteral("wdg-sample (process %1) has its live channel at %2/wdg-sample/"
                       "virtual-card-%1.sock: follow it with --socket")
            .arg(running.processId())
            .arg(theirs.path());
    EXPECT_TRUE(waitUntil([&] { return text(panel.status) == expected; }))
        << text(panel.status).toStdString();
    running.kill();
    running.waitForFinished();
    qunsetenv("XDG_RUNTIME_DIR");
}

// The library's reply for a table as full as a card file may make it is one the panel reads
// whole.
TEST_F(PanelWindowTest, ReadsTheReplyOfAsManyCardsAsACardFileMayList) {
    std::string cards = "{}";
    for (int i = 1; i < 1024; ++i) {
        cards += ",{}";
    }
    ASSERT_EQ(loadScenario(R"({"cards": [)" + cards + "]}"), "");
    ChannelClient client(channelPath());
    const std::string reply = client.ask(R"({"get": "state"})").dump();
    const ChannelLine line =
        readChannelLine(QByteArrayView(reply.data(), static_cast<qsizetype>(reply.size())));
    ASSERT_EQ(line.kind, ChannelLine::Kind::State) << line.text.toStdString();
    ASSERT_EQ(line.state.virtualCards.size(), 1024u);
    EXPECT_EQ(line.state.virtualCards.back().card, 1023);
}

// The panel looks for a program's channel where the library makes it: the program's own
// process id names it in the runtime directory's folder, and it is the newest there.
TEST_F(PanelWindowTest, FindsTheChannelWhereTheLibraryMadeIt) {
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qunsetenv("TERVEX_SIM_CHANNEL");
    readEnvironment();
    const QString made = QString::fromStdString(tervex_sim::channelPath());
    ASSERT_FALSE(made.isEmpty());
    PanelTarget byPid;
    byPid.pid = getpid();
    EXPECT_EQ(channelCandidates(byPid), QStringList{made});
    EXPECT_EQ(channelCandidates(PanelTarget{}), QStringList{made});
    EXPECT_EQ(channelPid(made), getpid());
    setChannelPath("");
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(channelCandidates(byPid), QStringList()) << "no runtime directory, no place";
}

TEST_F(PanelWindowTest, SaysWhenNoProgramIsRunning) {
    setChannelPath("");
    startPanel();
    EXPECT_TRUE(waitUntil([&] {
        return text(window->status) == QStringLiteral("No program is running: waiting for one");
    }));
    PanelTarget byPid;
    byPid.pid = 999999999;
    const QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    PanelWindow chosen(byPid);
    chosen.start();
    EXPECT_TRUE(waitUntil([&] {
        return text(chosen.status) ==
               QStringLiteral("No program with process id 999999999 is running: waiting");
    }));
    // Without a runtime directory no program makes a channel where the panel looks.
    qunsetenv("XDG_RUNTIME_DIR");
    PanelWindow nowhere(byPid);
    nowhere.start();
    EXPECT_TRUE(waitUntil([&] {
        return text(nowhere.status)
            .startsWith(QStringLiteral("The live channel is off: there is no XDG_RUNTIME_DIR"));
    })) << text(nowhere.status).toStdString();
}

} // namespace
