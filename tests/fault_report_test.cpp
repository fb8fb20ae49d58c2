// The fault report as the user meets it: after start-up faults, under faults on every tick,
// with distinct faults counted and timed, long texts, and the window usable and closable
// while it is open.
#include <cctype>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "FormDriver.h"
#include "FormFixture.h"
#include "app/FaultReport.h"
#include "app/FaultReportBox.h"

namespace {

// Clicks controls and delivers timer ticks while simulated cards fail as their scenario JSON says,
// then compares what the FaultReport instance recorded with what its box lists and copies. The
// fixture puts its own date and time behind the report's clock, so expected texts can hold exact
// times. Entries exist as soon as a handler has faulted, but the box opens from the event loop, so
// cases go through openReport() before they look at it. Two parameterized suites cover start-up
// faults and the names handlers report under; the single cases cover counting, copying, limits and
// closing.
class FaultReportTest : public FormFixture {
protected:
    void SetUp() override {
        FormFixture::SetUp();
        // Time stamps as the C locale writes them, from a clock the test sets.
        QLocale::setDefault(QLocale::c());
        // The lambda reads both members at each call, so a test moves time just by assigning to
        // today or now.
        FaultReport::instance().setClock([this] { return QDateTime(today, now); });
    }

    static FaultReport &report() { return FaultReport::instance(); }

    // The report's window once the event loop has run.
    static FaultReportBox *openReport() {
        // The box is opened by a queued event, so asking for it without this could give null right
        // after a fault. Null is also the answer once the box has been closed.
        QApplication::processEvents();
        return report().box();
    }

    // Month and day differ and both need a leading zero, so a swapped order or missing padding
    // would show in the copied text.
    QDate today{2027, 1, 2};
    QTime now{14, 5, 1};
};

// Start-up faults, from the listing and from the first card change.
struct StartUpFault {
    // Becomes the suffix of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    const char *scenario;
    const char *listed; // what the report lists
    QStringList cards;  // the card list after start-up
};

// GoogleTest finds this by argument-dependent lookup and prints the name in failure messages;
// without it the parameter would be shown as raw bytes.
void PrintTo(const StartUpFault &fault, std::ostream *os) {
    *os << fault.name;
}

class StartUpFaults : public FaultReportTest, public ::testing::WithParamInterface<StartUpFault> {};

TEST_P(StartUpFaults, AreReportedOverTheWindowOnceShownAndStartUpFinishes) {
    const StartUpFault &p = GetParam();
    TMainForm &f = start(p.scenario);

    // Kept while the window is not shown: nothing can stand above it yet.
    ASSERT_FALSE(report().entries().empty());
    EXPECT_EQ(report().box(), nullptr);
    // The flag must be cleared on the faulting path as well, not only when start-up runs through
    // undisturbed.
    EXPECT_FALSE(f.FormCreating);

    // Start-up went on: the cards listed so far, card 0 selected and shown, outputs read back,
    // polling on.
    QStringList cards;
    // Read item by item from the combo box, because the expected list also shows where the listing
    // stopped.
    for (int index = 0; index < ui.CardCombo->count(); ++index) {
        cards << ui.CardCombo->itemText(index);
    }
    EXPECT_EQ(cards, p.cards);
    EXPECT_EQ(f.selectedCard(), 0);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
    EXPECT_FALSE(shownLog(f).isEmpty());
    const auto readbacks = callsOf("DO_ReadbackAll");
    // A call that raises is recorded too, so the count is one even in the cases where this
    // readback is itself the fault.
    ASSERT_EQ(readbacks.size(), 1u);
    EXPECT_EQ(readbacks[0]["card"], 0);
    EXPECT_TRUE(ui.PollTime->isActive());

    f.show();
    EXPECT_EQ(report().box(), nullptr) << "shown only after the window has been mapped";
    FaultReportBox *box = openReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->listed().toStdString(), p.listed);
    // Parented to the window, so that window managers keep it above; not modal.
    EXPECT_EQ(box->parentWidget(), &f);
    // The window handles exist only once the windows have been created, so this check has to
    // follow show() and the event loop.
    EXPECT_EQ(box->windowHandle()->transientParent(), f.windowHandle());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // The next tick polls as without the fault.
    tervex_sim::clearCalls();
    // Each scenario's faults carry "times": 1 and are used up by now, so this tick meets a working
    // card.
    deliverTick(ui.PollTime);
    const auto polled = callsOf("DO_ReadbackAll");
    ASSERT_EQ(polled.size(), 1u);
    // The record has a status only when the call returned; a call that raised is listed without
    // one.
    EXPECT_TRUE(polled[0].contains("status"));
}

// The listing stops at the card whose query raises: in the second case B fails, so C is missing as
// well and only A is listed. In the first case both cards are listed, and the readback fault of
// the card change is reported as start-up because it is the only one. In the third case the
// listing has already failed, so the readback fault gets an entry of its own under card change,
// placed after the cause although it came later.
INSTANTIATE_TEST_SUITE_P(
    FaultReport, StartUpFaults,
    ::testing::Values(StartUpFault{"ReadbackOfTheFirstCardChange",
                                   R"({"cards": [{"faults": [
                         {"op": "DO_ReadbackAll", "raise": "bus lost", "times": 1}]}, {}]})",
                                   "start-up: bus lost\n    in DO_ReadbackAll on card 0\n"
                                   "    once, at 14:05:01",
                                   {QStringLiteral("Virtual Tervex WDG card 0 (simulated)"),
                                    QStringLiteral("Virtual Tervex WDG card 1 (simulated)")}},
                      StartUpFault{"NameQueryOfTheSecondCard",
                                   R"({"cards": [{"name": "A"}, {"name": "B", "faults": [
                         {"op": "QueryCardName", "raise": "name lost", "times": 1}]},
                         {"name": "C"}]})",
                                   "start-up: name lost\n    in QueryCardName on card 1\n"
                                   "    once, at 14:05:01",
                                   {QStringLiteral("A")}},
                      // The listing's fault is the cause, the card change's follows it.
                      StartUpFault{"ListingAndTheFirstCardChange",
                                   R"({"cards": [{"faults": [
                         {"op": "DO_ReadbackAll", "raise": "bus lost", "times": 1}]},
                         {"faults": [{"op": "QueryCardID", "raise": "id lost", "times": 1}]}]})",
                                   "start-up: id lost\n    in QueryCardID on card 1\n"
                                   "    once, at 14:05:01\n\n"
                                   "card change: bus lost\n    in DO_ReadbackAll on card 0\n"
                                   "    once, at 14:05:01",
                                   {QStringLiteral("Virtual Tervex WDG card 0 (simulated)")}}),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST_F(FaultReportTest, FaultOnEveryTickLeavesTheWindowUsableAndClosable) {
    // "after": 1 lets the first readback pass. Start-up uses that one, so each of the 30 ticks
    // below faults and the count comes to exactly 30.
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "DO_ReadbackAll", "raise": "readback lost", "after": 1}]}, {"name": "Healthy"}]})");
    f.show();
    QApplication::processEvents();
    for (int tick = 0; tick < 30; ++tick) {
        deliverTick(ui.PollTime);
    }
    FaultReportBox *box = openReport();
    ASSERT_NE(box, nullptr);
    // Faults with the same handler, text, call and card share one entry; only its count grows.
    ASSERT_EQ(report().entries().size(), 1u);
    EXPECT_EQ(report().entries()[0].count, 30);
    EXPECT_EQ(report().total(), 30);

    // The window takes a card change and a click while the report stays open.
    selectCard(f, 1);
    EXPECT_EQ(f.selectedCard(), 1);
    // Cleared after the card change, whose own readback would otherwise be counted with those of
    // the two ticks.
    tervex_sim::clearCalls();
    deliverTick(ui.PollTime);
    clickBox(ui.DICheck);
    deliverTick(ui.PollTime);
    // Both ticks read the outputs back, but only the second comes after DICheck was ticked, hence
    // two readbacks and one DI_ReadAll.
    const auto readbacks = callsOf("DO_ReadbackAll");
    ASSERT_EQ(readbacks.size(), 2u);
    EXPECT_EQ(readbacks[1]["card"], 1);
    EXPECT_TRUE(readbacks[1].contains("status")) << "the healthy card reads back";
    EXPECT_EQ(callsOf("DI_ReadAll").size(), 1u);
    // The same box is still open and the total has stayed at 30, so the healthy card's ticks added
    // nothing.
    EXPECT_EQ(report().box(), box);
    EXPECT_EQ(report().total(), 30);

    // Closing the window ends the program: the report neither stays nor keeps it alive.
    EXPECT_TRUE(f.close());
    QApplication::processEvents();
    // Qt ends the application when its last visible top-level window closes, so a single one left
    // visible would keep the program running.
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
    }
    EXPECT_EQ(report().box(), nullptr);
    EXPECT_FALSE(ui.PollTime->isActive());
}

TEST_F(FaultReportTest, ListsDistinctFaultsNewestFirstWithCountsAndTimes) {
    // The same text from two handlers is two faults.
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "WDG_ReadTemp", "raise": "bus lost"},
        {"op": "WDG_ReadStatus", "raise": "bus lost"},
        {"op": "Speaker_SetFreq", "raise": "speaker gone"}]}]})");
    f.show();
    QApplication::processEvents();
    // Five clicks make three entries. Read Temp faults at 14:05:01, 14:05:03 and 14:07:30, Read
    // Status at 14:05:02 and Off at 14:06:00. Sorted by last occurrence, the order is Read Temp,
    // Off, Read Status.
    const struct {
        QPushButton *button;
        QTime at;
    } clicks[] = {
        {ui.TempButton, {14, 5, 1}},  {ui.StatusButton, {14, 5, 2}},
        {ui.TempButton, {14, 5, 3}},  {ui.SpeakerOffButton, {14, 6, 0}},
        {ui.TempButton, {14, 7, 30}},
    };
    for (const auto &click : clicks) {
        // Set before the click, because the fault is stamped while the click is being handled.
        now = click.at;
        QTest::mouseClick(click.button, Qt::LeftButton);
    }

    FaultReportBox *box = openReport();
    ASSERT_NE(box, nullptr);
    // The heading counts occurrences, five, and not the three entries listed.
    EXPECT_EQ(box->heading(), QStringLiteral("An operation failed and was abandoned. 5 faults "
                                             "since this report opened, newest first:"));
    EXPECT_EQ(box->listed(), QStringLiteral("Read Temp: bus lost\n"
                                            "    in WDG_ReadTemp on card 0\n"
                                            "    3 times, first at 14:05:01, last at 14:07:30\n\n"
                                            "Off: speaker gone\n"
                                            "    in Speaker_SetFreq on card 0\n"
                                            "    once, at 14:06:00\n\n"
                                            "Read Status: bus lost\n"
                                            "    in WDG_ReadStatus on card 0\n"
                                            "    once, at 14:05:02"));
    ASSERT_EQ(report().entries().size(), 3u);
    EXPECT_EQ(report().entries()[0].count, 3);
    // A repeat moves only the last time; the first stays at the click that created the entry.
    EXPECT_EQ(report().entries()[0].first, QDateTime(today, QTime(14, 5, 1)));
    EXPECT_EQ(report().entries()[0].last, QDateTime(today, QTime(14, 7, 30)));

    // Closed, the report forgets them: the next fault opens a new one.
    QTest::mouseClick(box->closeButton(), Qt::LeftButton);
    // Closing takes effect within the click, with no event loop run needed before box() is null.
    EXPECT_EQ(report().box(), nullptr);
    now = QTime(15, 0, 0);
    QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
    ASSERT_NE(openReport(), nullptr);
    EXPECT_EQ(report().box()->listed(), QStringLiteral("Read Status: bus lost\n"
                                                       "    in WDG_ReadStatus on card 0\n"
                                                       "    once, at 15:00:00"));
    // The five earlier faults are gone from the total too, so the count belongs to one opening of
    // the report.
    EXPECT_EQ(report().total(), 1);
}

// What Copy gives is read later, by someone who was not there: it names the program and its
// version, when it was copied, and for each fault the call and card it came from and the date.
TEST_F(FaultReportTest, CopyNamesTheVersionTheDateTheCallAndTheCard) {
    TMainForm &f = start(R"({"cards": [
        {"faults": [{"op": "AI_ReadAll", "raise": "converter timed out"}]},
        {"faults": [{"op": "AI_ReadAll", "raise": "converter timed out"}]}]})");
    f.show();
    QApplication::processEvents();
    // Card 1 comes first, so that card 0's equal fault is the newer one and must appear above it.
    selectCard(f, 1);
    clickBox(ui.ADCCheck);
    now = QTime(11, 21, 8);
    deliverTick(ui.PollTime);
    // The same fault from the other card is a fault of its own, a day later.
    selectCard(f, 0);
    clickBox(ui.ADCCheck);
    // The box shows times without dates, so only the copied text can tell that the fault at
    // 11:21:08 happened the day before the one at 09:00:30.
    today = today.addDays(1);
    now = QTime(9, 0, 30);
    deliverTick(ui.PollTime);
    // Outside any card library call.
    report().report(QStringLiteral("closing"), QStringLiteral("no memory"));

    FaultReportBox *box = openReport();
    ASSERT_NE(box, nullptr);
    // The closing fault and card 0's polling fault carry the same time, 09:00:30, so their order
    // comes from arrival and not from the stamps. A fault without a card library call gets no "in"
    // line here, whereas the copy says that none was recorded.
    EXPECT_EQ(box->listed(), QStringLiteral("closing: no memory\n"
                                            "    once, at 09:00:30\n\n"
                                            "polling: converter timed out\n"
                                            "    in AI_ReadAll on card 0\n"
                                            "    once, at 09:00:30\n\n"
                                            "polling: converter timed out\n"
                                            "    in AI_ReadAll on card 1\n"
                                            "    once, at 11:21:08"));
    // Moved on after the last fault, so the header's 09:02:00 can only be the moment of copying.
    now = QTime(9, 2, 0);
    QTest::mouseClick(box->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("wdg-sample " WDG_PROJECT_VERSION ", copied 2027-01-03 09:02:00\n"
                             "An operation failed and was abandoned. 3 faults since this report "
                             "opened, newest first:\n\n"
                             "closing: no memory\n"
                             "    no card library call recorded\n"
                             "    once, at 2027-01-03 09:00:30\n\n"
                             "polling: converter timed out\n"
                             "    in AI_ReadAll on card 0\n"
                             "    once, at 2027-01-03 09:00:30\n\n"
                             "polling: converter timed out\n"
                             "    in AI_ReadAll on card 1\n"
                             "    once, at 2027-01-02 11:21:08"));
}

TEST_F(FaultReportTest, KeepsABoundedListAndCountsWhatItDropped) {
    TMainForm &f = start();
    f.show();
    QApplication::processEvents();
    // The expected texts below are written for a MaxEntries of 20: faults 0 to 24 are reported and
    // 0 to 4 fall off the end. With another limit, "fault 24", "fault 5" and the choice of "fault
    // 10" have to change as well.
    const int distinct = static_cast<int>(FaultReport::MaxEntries) + 5;
    for (int fault = 0; fault < distinct; ++fault) {
        report().report(QStringLiteral("polling"), QStringLiteral("fault %1").arg(fault));
    }
    // A listed fault that comes again moves to the top.
    report().report(QStringLiteral("polling"), QStringLiteral("fault 10"));

    ASSERT_EQ(report().entries().size(), FaultReport::MaxEntries);
    EXPECT_EQ(report().entries().front().text, QStringLiteral("fault 10"));
    // The repeat found its old entry and raised the count to 2. Had fault 10 already been dropped,
    // it would have come back as a new entry with a count of 1.
    EXPECT_EQ(report().entries().front().count, 2);
    EXPECT_EQ(report().entries()[1].text, QStringLiteral("fault 24"));
    EXPECT_EQ(report().entries().back().text, QStringLiteral("fault 5"));
    EXPECT_EQ(report().dropped(), 5);
    // Dropped faults stay in the total: 25 distinct ones and one repeat make 26, though the listed
    // entries add up to 21.
    EXPECT_EQ(report().total(), distinct + 1);
    ASSERT_NE(openReport(), nullptr);
    EXPECT_TRUE(
        report().box()->listed().endsWith(QStringLiteral("\n\n5 older faults not listed.")));
}

TEST_F(FaultReportTest, CutsALongTextAndCopiesItWhole) {
    // 400000 characters and the three of END give the 400003 the box states. END marks the tail,
    // so a copy that was cut anywhere would miss it.
    const std::string text = std::string(400000, 'x') + "END";
    TMainForm &f =
        start(R"({"cards": [{"faults": [{"op": "WDG_ReadTemp", "raise": ")" + text + R"("}]}]})");
    f.show();
    QApplication::processEvents();
    // The clock stands still, so all 20 clicks carry one time and the entry still gives both first
    // and last.
    for (int click = 0; click < 20; ++click) {
        QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    }
    FaultReportBox *box = openReport();
    ASSERT_NE(box, nullptr);
    // The shown text is cut after 240 characters of the fault itself; the handler's name in front
    // is not counted.
    EXPECT_EQ(box->listed(), QStringLiteral("Read Temp: ") + QString(240, QLatin1Char('x')) +
                                 QStringLiteral("\u2026 (400003 characters in all; Copy takes "
                                                "the whole text)\n"
                                                "    in WDG_ReadTemp on card 0\n"
                                                "    20 times, first at 14:05:01, last at "
                                                "14:05:01"));
    // Never past the screen, however long the text.
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->width(), screen.width());
    EXPECT_LE(box->height(), screen.height());

    QTest::mouseClick(box->copyButton(), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(
        QStringLiteral("wdg-sample " WDG_PROJECT_VERSION ", copied 2027-01-02 14:05:01\n") +
        box->heading() + QStringLiteral("\n\nRead Temp: xxx")));
    // The place line must follow END directly, which shows that the copy has neither the ellipsis
    // nor the note about its length.
    EXPECT_TRUE(copied.contains(QString::fromStdString(text) +
                                QStringLiteral("\n    in WDG_ReadTemp on card 0\n"
                                               "    20 times, first at 2027-01-02 14:05:01")));

    // The shown text is selectable and copyable from the keyboard too.
    auto *list = box->findChild<QPlainTextEdit *>(QStringLiteral("FaultReportList"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    // Copying from the list gives the shortened text as shown; only the Copy button gives the
    // whole one.
    list->selectAll();
    list->copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), box->listed());
}

// Every control's handler reports its fault under its own name and lets nothing reach the
// application's last net.
struct GuardedHandler {
    // The card library call that is made to raise on card 1, and the one the report must name as
    // the fault's place.
    const char *op;
    const char *handler;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // form and its controls as arguments.
    void (*act)(TMainForm &, const FormControls &);
};

void PrintTo(const GuardedHandler &handler, std::ostream *os) {
    *os << handler.handler;
}

class GuardedHandlers : public FaultReportTest,
                        public ::testing::WithParamInterface<GuardedHandler> {};

TEST_P(GuardedHandlers, ReportTheFaultUnderTheHandlersName) {
    const GuardedHandler &p = GetParam();
    // Only card 1 faults. Start-up selects card 0, so it runs through without touching the faulty
    // call's card beyond listing it.
    TMainForm &f = start(std::string(R"({"cards": [{}, {"faults": [{"op": ")") + p.op +
                         R"(", "raise": "it broke"}]}]})");
    f.show();
    selectCard(f, 1);
    // Where DO_ReadbackAll is the faulty call, selecting card 1 has already raised it. The reset
    // drops that entry, so what is checked below comes from act alone.
    report().reset();
    p.act(f, ui);
    ASSERT_FALSE(report().entries().empty());
    EXPECT_EQ(report().entries()[0].handler.toStdString(), p.handler);
    EXPECT_EQ(report().entries()[0].text, QStringLiteral("it broke"));
    // The call that raised it, on the card it was made for.
    EXPECT_EQ(report().entries()[0].place.call.toStdString(), p.op);
    EXPECT_EQ(report().entries()[0].place.card, 1);
    // One action may report more than one fault, so each entry is checked for the name that stands
    // for the application's last net.
    for (const FaultReport::Entry &entry : report().entries()) {
        EXPECT_NE(entry.handler, QStringLiteral("event delivery"));
    }
}

void click(QAbstractButton *button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// An operation may appear twice under different handlers: WDG_ReadStatus comes from the Read
// Status button and from the timing test, DO_ReadbackAll from polling and from a card change. The
// expected name therefore depends on the action and not on the failing call.
INSTANTIATE_TEST_SUITE_P(
    FaultReport, GuardedHandlers,
    ::testing::Values(GuardedHandler{"WDG_ReadTemp", "Read Temp",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.TempButton);
                                     }},
                      GuardedHandler{"WDG_ReadStatus", "Read Status",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.StatusButton);
                                     }},
                      GuardedHandler{"WDG_HandleEvent", "Handle Watchdog Event",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.WDGEventButton);
                                     }},
                      GuardedHandler{"WDG_AbortEventRequest", "Abort IRQ Detect",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.AbortButton);
                                     }},
                      GuardedHandler{"WDG_Start", "Test Watchdog Timing",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.GoWDGButton);
                                     }},
                      GuardedHandler{"WDG_Stop", "Cancel Watchdog Timing",
                                     [](TMainForm &, const FormControls &ui) {
                                         // Starts the timing test first, so that Cancel has
                                         // something to stop; only WDG_Stop is set to raise here.
                                         click(ui.GoWDGButton);
                                         click(ui.CancelWDGButton);
                                     }},
                      GuardedHandler{"WDG_WaitForEvent", "Button1",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.Button1);
                                     }},
                      GuardedHandler{"DO_SetPWM", "Stop FET 1",
                                     [](TMainForm &, const FormControls &ui) {
                                         // Control numbers and captions do not match:
                                         // PWMStopButton2 reports as Stop FET 1, and DOCheck3
                                         // further down as Relay Out 0.
                                         click(ui.PWMStopButton2);
                                     }},
                      GuardedHandler{"Speaker_SetFreq", "Tone 2k Hz",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.Speaker2kButton);
                                     }},
                      GuardedHandler{"DO_WriteAll", "Relay Out 0",
                                     [](TMainForm &, const FormControls &ui) {
                                         clickBox(ui.DOCheck3);
                                     }},
                      GuardedHandler{"AI_Enable", "Read Analog Inputs",
                                     [](TMainForm &, const FormControls &ui) {
                                         clickBox(ui.ADCCheck);
                                     }},
                      GuardedHandler{"DO_ReadbackAll", "polling",
                                     [](TMainForm &, const FormControls &ui) {
                                         deliverTick(ui.PollTime);
                                     }},
                      GuardedHandler{"WDG_ReadStatus", "timing test",
                                     [](TMainForm &, const FormControls &ui) {
                                         click(ui.GoWDGButton);
                                         // The start itself succeeds; the status read made on the
                                         // timer's tick is the call that raises.
                                         deliverTick(ui.WDGTime);
                                     }},
                      GuardedHandler{"DO_ReadbackAll", "card change",
                                     [](TMainForm &f, const FormControls &) {
                                         // Card 1 is already selected, so the selection goes to
                                         // the healthy card 0 and back to produce a real change
                                         // onto card 1.
                                         selectCard(f, 0);
                                         selectCard(f, 1);
                                     }}),
    [](const auto &instance) {
        // Built from the handler's name, since test names must be unique and some operations occur
        // twice. Spaces are dropped: "Tone 2k Hz" becomes Tone2kHz.
        std::string name;
        for (const char c : std::string(instance.param.handler)) {
            // isalnum is undefined for negative values, which a plain char may hold, hence the
            // cast.
            if (std::isalnum(static_cast<unsigned char>(c))) {
                name += c;
            }
        }
        return name;
    });

TEST_F(FaultReportTest, NoTimerTicksOnTheClosedWindowAlsoWhenClosingFaults) {
    // The second scenario raises in a call made while closing, so the timers have to stop on that
    // path too.
    for (const char *scenario :
         {R"({"cards": [{}]})",
          R"({"cards": [{"faults": [{"op": "WDG_AbortEventRequest", "raise": "gone"}]}]})"}) {
        SCOPED_TRACE(scenario);
        TMainForm &f = start(scenario);
        f.show();
        click(ui.GoWDGButton);
        // Both timers must be running before the close, or finding them stopped afterwards would
        // prove nothing.
        ASSERT_TRUE(ui.WDGTime->isActive());
        ASSERT_TRUE(ui.PollTime->isActive());

        EXPECT_TRUE(f.close());
        EXPECT_FALSE(ui.PollTime->isActive());
        EXPECT_FALSE(ui.WDGTime->isActive());
        tervex_sim::clearCalls();
        // Simulated time is moved on and real time is then given to the event loop, so that a
        // timer still running would leave a call in the record just cleared.
        tervex_sim::advance(5.0);
        QTest::qWait(250);
        EXPECT_TRUE(ops().empty());
        // A fault raised during closing must not open a report over a window that is gone.
        EXPECT_EQ(report().box(), nullptr);
    }
}

TEST_F(FaultReportTest, CardChangeClearsTheTemperatureErrorAndItsTooltip) {
    // The call returns status 7 instead of raising, so the error goes to the label and not through
    // the fault report.
    TMainForm &f = start(R"({"cards": [{"faults": [{"op": "WDG_ReadTemp", "status": 7}]}, {}]})");
    f.show();
    click(ui.TempButton);
    ASSERT_EQ(ui.TempLabel->text(), QStringLiteral("Error 7 from WDGReadTemp."));
    // The label shows only the first line; the tooltip and the accessible description hold the
    // second as well, so all three have to be cleared together.
    const QString detail =
        QStringLiteral("Error 7 from WDGReadTemp.\nNo watchdog event has occurred yet");
    ASSERT_EQ(ui.TempLabel->toolTip(), detail);
    ASSERT_EQ(ui.TempLabel->accessibleDescription(), detail);

    // The error belongs to card 0, and left standing it would read as card 1's.
    selectCard(f, 1);
    EXPECT_EQ(ui.TempLabel->text(), QString());
    EXPECT_EQ(ui.TempLabel->toolTip(), QString());
    EXPECT_EQ(ui.TempLabel->accessibleDescription(), QString());
}

} // namespace
