// Start-up, card list, per-card logs, card change and close.
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include "app/CardLibraryNotice.h"
#include "app/FaultReport.h"
#include "app/FaultReportBox.h"
#include "tests/fixtures/FormDriver.h"
#include "tests/fixtures/FormFixture.h"
#include "tests/fixtures/ProgramTexts.h"

namespace {

using texts::kIntro;

// None of the cards has a fault, so their queries succeed; the distinct names show which entry
// stands at which index.
const char *const kThreeCards = R"({"cards": [
    {"name": "Alpha"}, {"name": "Bravo"}, {"name": "Charlie"}]})";

using MainForm = FormFixture;

TEST_F(MainForm, StartsWithEveryCardListedAndCardZeroShown) {
    TMainForm &f = start(kThreeCards);

    ASSERT_EQ(ui.CardCombo->count(), 3);
    EXPECT_EQ(ui.CardCombo->itemText(0), QStringLiteral("Alpha"));
    EXPECT_EQ(ui.CardCombo->itemText(1), QStringLiteral("Bravo"));
    EXPECT_EQ(ui.CardCombo->itemText(2), QStringLiteral("Charlie"));
    EXPECT_EQ(f.selectedCard(), 0);
    ASSERT_EQ(cardCount(f), 3);
    for (int card = 0; card < 3; ++card) {
        EXPECT_EQ(cardLog(f, card), kIntro);
    }
    // The stored log breaks its lines with \r\n, while the plain text of the view has a single \n,
    // so the expected text goes through viewOf first.
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(kIntro));
    EXPECT_FALSE(ui.ControlPanel->isHidden());
    EXPECT_TRUE(ui.PollTime->isActive());
    EXPECT_FALSE(ui.WDGTime->isActive());
    EXPECT_FALSE(f.FormCreating);

    // The enumeration: the count, then each card's lock (which a virtual card answers at
    // once) and both its queries, in card order.
    const std::vector<std::string> expected = {
        "GetNumCards", "TervexCard_Lock", "QueryCardID",     "QueryCardName", "TervexCard_Lock",
        "QueryCardID", "QueryCardName",   "TervexCard_Lock", "QueryCardID",   "QueryCardName"};
    const std::vector<std::string> seen = ops();
    // One count and three calls for each of three cards make 1 + 3 * 3 = 10. This check stops the
    // case before begin() + 10 could run past the end; calls made after the enumeration are not
    // compared.
    ASSERT_GE(seen.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 10), expected);
    const auto names = callsOf("QueryCardName");
    for (int card = 0; card < 3; ++card) {
        // The list of operations holds names only, so the card number each name query went to is
        // checked separately.
        EXPECT_EQ(names[card]["card"], card);
    }
}

TEST_F(MainForm, WithoutCardsShowsTheMessageAndHidesTheControls) {
    TMainForm &f = start(R"({"cards": []})");

    EXPECT_EQ(ui.CardCombo->count(), 0);
    EXPECT_EQ(f.selectedCard(), -1);
    EXPECT_EQ(cardCount(f), 0);
    EXPECT_TRUE(ui.ControlPanel->isHidden());
    EXPECT_FALSE(ui.Button1->isHidden());
    // With no card there is no card log to hold the message, so the view is compared with the
    // plain text and no closing line breaks are expected.
    EXPECT_EQ(ui.LogMemo->toPlainText(), texts::kNoCards);
    EXPECT_FALSE(ui.PollTime->isActive());
    EXPECT_FALSE(ui.WDGTime->isActive());
    // The whole list is compared here, unlike with cards present: a start that finds none makes no
    // further library call after the count.
    EXPECT_EQ(ops(), std::vector<std::string>{"GetNumCards"});
}

TEST_F(MainForm, FailingQueriesGiveErrorEntriesAndEmptyLogs) {
    // Card 1 fails the first query and card 2 the second, so both ways to an error entry are
    // taken. 4294967295 is the largest 32-bit unsigned value and would show as -1 if the status
    // were formatted as signed.
    TMainForm &f = start(R"({"cards": [
        {"name": "Good"}, {"id_status": 7}, {"name_status": 4294967295}]})");

    ASSERT_EQ(ui.CardCombo->count(), 3);
    EXPECT_EQ(ui.CardCombo->itemText(0), QStringLiteral("Good"));
    EXPECT_EQ(ui.CardCombo->itemText(1), QStringLiteral("Error 7 getting data: Card 1"));
    EXPECT_EQ(ui.CardCombo->itemText(2), QStringLiteral("Error 4294967295 getting data: Card 2"));
    EXPECT_EQ(cardLog(f, 0), kIntro);
    EXPECT_EQ(cardLog(f, 1), QString());
    EXPECT_EQ(cardLog(f, 2), QString());
    // A card whose identity fails is not asked for its name.
    for (const auto &call : callsOf("QueryCardName")) {
        EXPECT_NE(call["card"], 1);
    }

    // Still selectable and addressed like any other card.
    selectCard(f, 2);
    EXPECT_EQ(f.selectedCard(), 2);
    EXPECT_EQ(ui.LogMemo->toPlainText(), QString());
    f.AddCardLog(2, QStringLiteral("hello"));
    // Card 2's log was empty, so the view holds just the message and its log break, whose two \r\n
    // pairs show as two \n.
    EXPECT_EQ(ui.LogMemo->toPlainText(), QStringLiteral("hello\n\n"));
}

TEST_F(MainForm, LogsAreKeptPerCardAndShownOnSelection) {
    TMainForm &f = start(kThreeCards);
    const QString shownBefore = ui.LogMemo->toPlainText();

    // Card 0 is the one shown, so a message for card 1 must reach card 1's log and leave the view
    // as it was until that card is selected.
    f.AddCardLog(1, QStringLiteral("for card one"));
    EXPECT_EQ(ui.LogMemo->toPlainText(), shownBefore);
    EXPECT_EQ(cardLog(f, 1), kIntro + QStringLiteral("for card one\r\n\r\n"));
    EXPECT_EQ(cardLog(f, 0), kIntro);

    selectCard(f, 1);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 1)));
    selectCard(f, 0);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(kIntro));
}

TEST_F(MainForm, AppendedMessagesShowExactlyWhatTheWholeLogWouldShow) {
    TMainForm &f = start(kThreeCards);
    for (int i = 0; i < 5; ++i) {
        f.AddCardLog(0, QStringLiteral("message %1").arg(i));
    }
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
    // Keeps the view as five single messages built it, to compare with what ShowCardLog puts there
    // from the stored log.
    const QString appended = ui.LogMemo->toPlainText();
    f.ShowCardLog();
    EXPECT_EQ(ui.LogMemo->toPlainText(), appended);
}

TEST_F(MainForm, TypedTextIsReplacedByTheNextMessage) {
    TMainForm &f = start(kThreeCards);
    // The text cursor otherwise stands at the end of the log; moving it to the start puts the
    // typed text in front, where the next check looks for it.
    ui.LogMemo->moveCursor(QTextCursor::Start);
    QTest::keyClicks(ui.LogMemo, QStringLiteral("typed by the user"));
    ASSERT_TRUE(ui.LogMemo->toPlainText().startsWith(QStringLiteral("typed by the user")));

    f.AddCardLog(0, QStringLiteral("next"));
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(kIntro + QStringLiteral("next\r\n\r\n")));
    // The typed text was only in the view: the stored log holds the intro and the message, and the
    // view is put back to match it.
    EXPECT_EQ(cardLog(f, 0), kIntro + QStringLiteral("next\r\n\r\n"));

    // After the replacement, appending works again from the stored log.
    f.AddCardLog(0, QStringLiteral("after"));
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));
}

TEST_F(MainForm, ViewStaysAtTheEndOfTheLogAfterEachMessage) {
    TMainForm &f = start(kThreeCards);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (int i = 0; i < 60; ++i) {
        f.AddCardLog(0, QStringLiteral("line %1").arg(i));
        // Lets pending layout and scroll events run, so that the bar's range already counts the
        // new message when it is read.
        QApplication::processEvents();
        const QScrollBar *bar = ui.LogMemo->verticalScrollBar();
        ASSERT_EQ(bar->value(), bar->maximum()) << i;
        // characterCount() includes the final paragraph separator, so the last cursor position is
        // one less: an empty document has count 1 and position 0.
        ASSERT_EQ(ui.LogMemo->textCursor().position(),
                  ui.LogMemo->document()->characterCount() - 1);
    }
    // Shows that the 60 messages overflowed the view; otherwise the comparisons in the loop could
    // have held as 0 == 0.
    EXPECT_GT(ui.LogMemo->verticalScrollBar()->maximum(), 0);

    // Also when the user had scrolled up and typed.
    ui.LogMemo->verticalScrollBar()->setValue(0);
    QTest::keyClicks(ui.LogMemo, QStringLiteral("x"));
    f.AddCardLog(0, QStringLiteral("last"));
    QApplication::processEvents();
    EXPECT_EQ(ui.LogMemo->verticalScrollBar()->value(), ui.LogMemo->verticalScrollBar()->maximum());
}

TEST_F(MainForm, ReselectingTheShownCardChangesNothing) {
    start(kThreeCards);
    tervex_sim::clearCalls();
    // Qt emits activated() also when the user picks the entry already shown. The signal is emitted
    // directly here to take that path.
    emit ui.CardCombo->activated(0);
    // Changing the card reads back its outputs, so the absence of this call shows that the
    // selection was not handled as a change.
    EXPECT_TRUE(callsOf("DO_ReadbackAll").empty());
}

TEST_F(MainForm, ClosingAbortsPendingRequestsOnEveryCard) {
    TMainForm &f = start(kThreeCards);
    f.show();
    // Drops the calls made at start-up, so that what is recorded from here on comes from closing.
    tervex_sim::clearCalls();
    EXPECT_TRUE(f.close());

    const auto aborts = callsOf("WDG_AbortEventRequest");
    ASSERT_EQ(aborts.size(), 3u);
    for (int card = 0; card < 3; ++card) {
        EXPECT_EQ(aborts[card]["card"], card);
    }
    // Since the recording was cleared, this count was asked during the close, ahead of the aborts.
    EXPECT_EQ(ops().front(), "GetNumCards");
}

TEST_F(MainForm, ClosingIsAllowedWhenAnAbortRaises) {
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "WDG_AbortEventRequest", "raise": "driver gone"}]}]})");
    f.show();
    EXPECT_TRUE(f.close());
    EXPECT_FALSE(f.isVisible());
    // Kept for a window shown again; none is, so the report stays closed.
    ASSERT_EQ(FaultReport::instance().entries().size(), 1u);
    EXPECT_EQ(FaultReport::instance().entries()[0].handler, QStringLiteral("closing"));
    EXPECT_EQ(FaultReport::instance().entries()[0].text, QStringLiteral("driver gone"));
    // Gives queued events a chance to run, so that a box opened late would be found by the next
    // check.
    QApplication::processEvents();
    EXPECT_EQ(FaultReport::instance().box(), nullptr);
}

TEST_F(MainForm, FaultEscapingAHandlerIsReportedInOneBoxAndTheProgramRuns) {
    // With "after" 1 and "times" 2 the first wait call goes through, the second and third raise,
    // and the fourth goes through again. The case makes exactly these four calls, so adding a
    // click shifts which ones fail.
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "WDG_WaitForEvent", "raise": "wait failed", "after": 1, "times": 2}]}]})");
    f.show();
    FaultReport &report = FaultReport::instance();
    // The faults are counted from here, so the check below does not depend on the counter's
    // starting value.
    const int before = report.reported();

    QTest::mouseClick(ui.Button1, Qt::LeftButton); // untouched first call
    EXPECT_EQ(report.box(), nullptr);

    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    FaultReportBox *box = report.box();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->listed().startsWith(QStringLiteral("Button1: wait failed\n")));

    // Faults while the box is open are added to it; no second box opens.
    QMetaObject::invokeMethod(ui.Button1, "click", Qt::QueuedConnection);
    // Runs the queued click from the event loop, which makes the third wait call and so the second
    // fault.
    QApplication::processEvents();
    EXPECT_EQ(report.box(), box);
    // One fault came from the mouse click and one from the queued click. They have the same
    // handler and text, so the box lists them as one entry with a count.
    EXPECT_EQ(report.reported(), before + 2);
    EXPECT_TRUE(box->listed().contains(QStringLiteral("\n    2 times, first at ")));
    int boxes = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        boxes += qobject_cast<FaultReportBox *>(window) && window->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(boxes, 1);

    // The program goes on: the timers tick, the next call goes through.
    EXPECT_TRUE(ui.PollTime->isActive());
    box->close();
    QApplication::processEvents();
    EXPECT_EQ(report.box(), nullptr);
    // Leaves only the fourth wait call in the recording, which the size check below relies on.
    tervex_sim::clearCalls();
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    const auto last = callsOf("WDG_WaitForEvent");
    ASSERT_EQ(last.size(), 1u);
    // The two raising calls are used up, so this line carries a status and no fault.
    EXPECT_FALSE(last[0].contains("fault"));
    EXPECT_TRUE(last[0].contains("status"));
}

TEST_F(MainForm, EveryMessageLoggedWhileAFaultReportIsOpenIsKept) {
    TMainForm &f = start(R"({"cards": [{"name": "Alpha", "faults": [
        {"op": "WDG_WaitForEvent", "raise": "wait failed"}]}, {"name": "Bravo"}]})");
    f.show();
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    ASSERT_NE(FaultReport::instance().box(), nullptr);
    // The log sizes at this point mark where the messages under test begin; the intro and whatever
    // else came before is left out of the comparison.
    const qsizetype markA = cardLog(f, 0).size();
    const qsizetype markB = cardLog(f, 1).size();

    // Handlers and timer ticks go on logging behind the open box, for both cards.
    f.AddCardLog(0, QStringLiteral("first"));
    QTest::mouseClick(ui.WDGEventButton, Qt::LeftButton);
    f.AddCardLog(1, QStringLiteral("for the other card"));
    // Starting the timing test logs two messages, the stamped start line and the LED explanation.
    QTest::mouseClick(ui.GoWDGButton, Qt::LeftButton);
    // The virtual time is set before the tick is delivered by hand, so the first pet is logged
    // without waiting in real time.
    tervex_sim::setTime(1.0);
    deliverTick(ui.WDGTime);
    // The event request made through WDGEventButton is still pending, so this logs the abort
    // message and not the one for nothing to abort.
    QTest::mouseClick(ui.AbortButton, Qt::LeftButton);
    f.AddCardLog(0, QStringLiteral("last"));
    ASSERT_NE(FaultReport::instance().box(), nullptr);

    const QStringList logged = messagesSince(cardLog(f, 0), markA);
    // One message each from "first", the event handler, the tick, the abort and "last", and two
    // from the timing start, make 7. The assertion also guards the indexes used below.
    ASSERT_EQ(logged.size(), 7) << logged.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(logged[0], QStringLiteral("first"));
    EXPECT_EQ(logged[1], texts::kHandlerStarted);
    // Only the beginning is compared, because a time stamp follows; the same goes for the pet
    // line.
    EXPECT_TRUE(logged[2].startsWith(texts::kStarted));
    EXPECT_EQ(logged[3], texts::kLed);
    EXPECT_TRUE(logged[4].startsWith(texts::petLine(1)));
    EXPECT_EQ(logged[5], texts::kAborted);
    EXPECT_EQ(logged[6], QStringLiteral("last"));
    EXPECT_EQ(messagesSince(cardLog(f, 1), markB),
              QStringList{QStringLiteral("for the other card")});
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 0)));

    // Closing the report loses nothing either.
    FaultReport::instance().box()->close();
    QApplication::processEvents();
    EXPECT_EQ(messagesSince(cardLog(f, 0), markA).size(), 7);
    selectCard(f, 1);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 1)));
}

// The frame at its start size is in the control table's layout test; here it stretches.
TEST_F(MainForm, FrameHasItsSizesAndStretchesWithTheWindow) {
    TMainForm &f = start(kThreeCards);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    EXPECT_EQ(f.objectName(), QStringLiteral("MainForm"));
    EXPECT_EQ(ui.Panel2->geometry(), QRect(0, 0, f.width(), 40));
    // The list starts 8 pixels from the left and ends 15 from the right, hence 23 less than the
    // window: 768 - 23 = 745 at the start width.
    EXPECT_EQ(ui.CardCombo->geometry(), QRect(8, 8, f.width() - 23, 21));
    EXPECT_EQ(ui.ControlPanel->width(), 504);
    // QRect::right() is left + width - 1, so a panel flush with the window's right edge ends at
    // width - 1.
    EXPECT_EQ(ui.ControlPanel->geometry().right(), f.width() - 1);
    EXPECT_EQ(ui.LogMemo->geometry(), QRect(0, 40, f.width() - 504, f.height() - 40));
    EXPECT_FALSE(ui.LogMemo->isReadOnly());
    EXPECT_EQ(ui.LogMemo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Qt's default coarse timers may be off by up to 5 percent of their interval; a precise one
    // aims at millisecond accuracy.
    EXPECT_EQ(ui.WDGTime->timerType(), Qt::PreciseTimer);

    const QSize base = f.size();
    f.resize(base + QSize(100, 60));
    QApplication::processEvents();
    // The added width goes to the list: a window 868 wide gives 745 + 100 = 845. The control panel
    // keeps its 504, so the log takes up the rest.
    EXPECT_EQ(ui.CardCombo->width(), 745 + (f.width() - 768));
    EXPECT_EQ(ui.LogMemo->size(), QSize(f.width() - 504, f.height() - 40));
    EXPECT_EQ(ui.ControlPanel->width(), 504);
}

// The scenario file as TERVEX_SIM_CONFIG names it when the program starts.
class MainFormScenario : public FormFixture {
protected:
    // Writes `text` to a file, names it in TERVEX_SIM_CONFIG and lets the library read it
    // as it does on its first use.
    std::string configure(const char *text) {
        std::string path = dir.filePath(QStringLiteral("cards.json")).toStdString();
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the library reads it.
        std::ofstream(path) << text;
        setenv("TERVEX_SIM_CONFIG", path.c_str(), 1);
        testing::internal::CaptureStderr(); // the library prints a refusal too
        tervex_sim::readEnvironment();
        testing::internal::GetCapturedStderr();
        return path;
    }

    // A member, so that the scenario file exists for the whole case and is removed with the
    // fixture.
    QTemporaryDir dir;
};

TEST_F(MainFormScenario, RefusedScenarioFileIsShownToTheUser) {
    // Outputs may be 0 to 31, so 40 makes the library refuse the file. The path is kept because
    // the notice begins with it.
    const std::string path = configure("{\"cards\": [\n  {\"outputs\": 40}\n]}\n");

    // Built here and not through start(), which takes a scenario text; the controls must therefore
    // be looked up by hand before ui is used.
    form = std::make_unique<TMainForm>();
    TMainForm &f = *form;
    ui = controlsOf(f);
    EXPECT_EQ(ui.CardCombo->count(), 0);
    const QString notice = cardLibraryNotice();
    EXPECT_EQ(notice, QString::fromStdString(path) +
                          QStringLiteral(": /cards/0/outputs: 40 is out of range 0 to 31"));

    f.show();
    showCardLibraryNotice(&f);
    // The box is a child of the window and is found by its object name, which the accepted case
    // below relies on too.
    auto *box = f.findChild<QMessageBox *>(QStringLiteral("CardLibraryNoticeBox"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), notice);
}

TEST_F(MainFormScenario, AcceptedScenarioHasNoNotice) {
    configure(R"({"cards": [{"name": "From the file"}]})");

    form = std::make_unique<TMainForm>();
    TMainForm &f = *form;
    ui = controlsOf(f);
    ASSERT_EQ(ui.CardCombo->count(), 1);
    EXPECT_EQ(ui.CardCombo->itemText(0), QStringLiteral("From the file"));
    EXPECT_EQ(cardLibraryNotice(), QString());
    f.show();
    showCardLibraryNotice(&f);
    // The notice is empty, so asking to show it must not create a box.
    EXPECT_EQ(f.findChild<QMessageBox *>(QStringLiteral("CardLibraryNoticeBox")), nullptr);
}

} // namespace
