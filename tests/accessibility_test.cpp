// Accessibility and keyboard use: what assistive tools are told about each control, the way
// Tab takes through the window, and every action triggered from the keyboard alone.
#include <set>
#include <string>
#include <vector>

#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>

#include "ControlTable.h"
#include "FormDriver.h"
#include "FormFixture.h"
#include "ProgramTexts.h"

namespace {

// Inputs 0, 2 and 5 high; readings chosen so that no two labels could be swapped unnoticed.
const char *const KnownCard = R"({"cards": [
    {"name": "Known", "inputs": 37, "outputs": 31, "temperature": 31.5,
     "analog": [21.5, 55.0, 11950.0, 3310.0, 960.0, 800.0]},
    {"name": "Other"}]})";

// The interface stays Qt's own, so callers must not delete it. A widget without one is recorded as
// a failure under its object name.
QAccessibleInterface *accessible(QWidget *widget) {
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr) << widget->objectName().toStdString();
    return interface;
}

// Asks the accessibility interface, not the widget's accessibleName property: the property can be
// empty while Qt still announces a name taken from the caption.
QString nameOf(QWidget *widget) {
    return accessible(widget)->text(QAccessible::Name);
}

QWidget *control(const TMainForm &f, const QString &name) {
    return formObject<QWidget>(f, name);
}

// Whether `widget` is one of the parts Qt builds inside `whole` (scroll bars, popups).
bool partOf(const QObject *whole, const QObject *widget) {
    // The climb starts at the parent, so a widget is not part of itself: the log view still counts
    // as a control of its own, while its scroll bars do not.
    for (const QObject *parent = widget->parent(); parent; parent = parent->parent()) {
        if (parent == whole) {
            return true;
        }
    }
    return false;
}

// The role named in the control table.
QAccessible::Role roleNamed(const QString &name) {
    // keyToValue() gives -1 for an unknown key, so the flag is what tells a misspelled role in the
    // table from a real one.
    bool known = false;
    const int role = QMetaEnum::fromType<QAccessible::Role>().keyToValue(name.toLatin1(), &known);
    EXPECT_TRUE(known) << name.toStdString();
    return static_cast<QAccessible::Role>(role);
}

// Tab's way through the window with cards listed: the restart choice is one stop, at its
// checked radio.
const std::vector<std::string> TabStops = {
    "CardCombo",        "LogMemo",           "Button1",         "WDGEventButton",
    "NoRestartRadio",   "DisableWDGCheck",   "AbortButton",     "GoWDGButton",
    "CancelWDGButton",  "DutyCycleTrack",    "PWMButton0",      "PWMStopButton0",
    "PWMButton1",       "PWMStopButton1",    "PWMButton2",      "PWMStopButton2",
    "PWMButton3",       "PWMStopButton3",    "PWMButton4",      "PWMStopButton4",
    "SpeakerOffButton", "SpeakerFEFFButton", "Speaker2kButton", "Speaker100Button",
    "TempButton",       "StatusButton",      "DOCheck0",        "DOCheck4",
    "DOCheck3",         "DOCheck1",          "DOCheck2",        "DICheck",
    "ADCCheck"};

// Cases that only read names and states call start(); those that press keys need startActive(),
// because focusWidget() is null until a window is active.
class Accessibility : public FormFixture {
protected:
    void SetUp() override {
        // The shared state is reset first, as for every fixture; hiding the base SetUp without
        // calling it would let one case's cards and recorded calls reach the next.
        FormFixture::SetUp();
        QAccessible::setActive(true);
    }

    // Builds the window and gives it the keyboard, as on the desktop.
    TMainForm &startActive(std::string_view scenario = KnownCard) {
        TMainForm &f = start(scenario);
        f.show();
        QApplication::setActiveWindow(&f);
        // Activation comes through the event loop, so keys pressed before this wait ends could
        // find no focus widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }
};

// A null focus gets a name of its own, so that a walk which loses the focus shows "(none)" in the
// compared list instead of crashing.
QString focusName() {
    QWidget *focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("(none)");
}

// The key goes to whatever has the focus, never to a chosen widget, so a control that the keyboard
// cannot reach cannot pass by accident. The assertion leaves only this function; the caller goes
// on.
void press(Qt::Key key) {
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), key);
}

// The focus widgets met pressing `key` from the card list until it comes round again.
std::vector<std::string> walk(const FormControls &ui, Qt::Key key) {
    ui.CardCombo->setFocus(Qt::TabFocusReason);
    std::vector<std::string> visited = {focusName().toStdString()};
    for (int step = 0; step < 100; ++step) {
        press(key);
        if (QApplication::focusWidget() == ui.CardCombo) {
            break;
        }
        visited.push_back(focusName().toStdString());
    }
    return visited;
}

// Moves the focus to the control named `name` with Tab alone.
void tabTo(TMainForm &f, const char *name) {
    QWidget *target = control(f, QString::fromLatin1(name));
    // Starts from the present focus, so consecutive calls carry on from the last control and wrap
    // past the end of the window if needed. When the target already has the focus, as the card
    // list does at first, no key is pressed.
    for (int step = 0; step < 100 && QApplication::focusWidget() != target; ++step) {
        press(Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), target) << name << " is not reached by Tab";
}

// As the control table says. Readouts show nothing before their first reading, and so say
// nothing (not the title of their group); the card list says the entry it shows (below).
TEST_F(Accessibility, EveryControlIsAnnouncedByItsCaptionAndKind) {
    TMainForm &f = start(KnownCard);

    std::set<QString> listed;
    for (const ControlEntry &expected : controlTable()) {
        SCOPED_TRACE(expected.name.toStdString());
        QWidget *widget = expected.parent.isEmpty() ? &f : control(f, expected.name);
        ASSERT_NE(widget, nullptr);
        if (expected.accessible) {
            EXPECT_EQ(nameOf(widget), *expected.accessible);
        }
        if (expected.role) {
            EXPECT_EQ(accessible(widget)->role(), roleNamed(*expected.role));
        }
        listed.insert(widget->objectName());
    }
    // No control of the window is left out of the table.
    for (QWidget *widget : f.findChildren<QWidget *>()) {
        const bool isControl =
            qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLabel *>(widget) ||
            qobject_cast<QGroupBox *>(widget) || qobject_cast<QAbstractSlider *>(widget) ||
            qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QComboBox *>(widget) ||
            qobject_cast<QFrame *>(widget);
        if (isControl && !partOf(ui.LogMemo, widget) && !partOf(ui.CardCombo, widget)) {
            EXPECT_TRUE(listed.count(widget->objectName()))
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
        }
    }
}

TEST_F(Accessibility, CardListIsAnnouncedByTheCardItShows) {
    TMainForm &f = start(KnownCard);
    QAccessibleInterface *list = accessible(ui.CardCombo);

    EXPECT_EQ(list->role(), QAccessible::ComboBox);
    // Qt on Linux names a combo box by its shown entry; other platforms read this name.
    EXPECT_EQ(ui.CardCombo->accessibleName(), QStringLiteral("Card"));
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Known"));
    selectCard(f, 1);
    EXPECT_EQ(accessible(ui.CardCombo)->text(QAccessible::Name), QStringLiteral("Other"));
    EXPECT_EQ(accessible(ui.CardCombo)->text(QAccessible::Value), QStringLiteral("Other"));
}

TEST_F(Accessibility, ReadingsAreAnnouncedAsTheyAreShown) {
    start(KnownCard);
    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);

    const std::pair<QLabel *, QString> shown[] = {
        {ui.DILabel0, QStringLiteral("Isolated In 0: HIGH")},
        {ui.DILabel1, QStringLiteral("Isolated In 1: low")},
        {ui.DILabel2, QStringLiteral("Isolated In 2: HIGH")},
        {ui.DILabel3, QStringLiteral("Isolated In 3: low")},
        {ui.DILabel4, QStringLiteral("TTL In 0: low")},
        {ui.DILabel5, QStringLiteral("TTL In 1: HIGH")},
        {ui.InternalTempLabel, QStringLiteral("Internal Temp: 21.5\u00B0C")},
        {ui.RHLabel, QStringLiteral("Humidity: 55.0 %RH")},
        {ui.ADCLabel0, QStringLiteral("12V Power: 11950.0 mV")},
        {ui.ADCLabel1, QStringLiteral("3.3V Power: 3310.0 mV")},
        {ui.ADCLabel2, QStringLiteral("External Temp: 500.0 mV")},
        {ui.ADCLabel3, QStringLiteral("Light Sensor: 800.0 mV")},
        {ui.TempLabel, QStringLiteral("31.5")},
    };
    for (const auto &[label, text] : shown) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(nameOf(label), text);
    }

    // Switched off, the digital labels clear and fall silent; the analog ones keep reading.
    clickBox(ui.DICheck);
    deliverTick(ui.PollTime);
    EXPECT_EQ(nameOf(ui.DILabel0), QString());
    EXPECT_EQ(nameOf(ui.ADCLabel3), QStringLiteral("Light Sensor: 800.0 mV"));
}

// A failed read is announced as what the window shows for it; the grayed output boxes as
// unavailable, their group telling why.
TEST_F(Accessibility, FailuresAreAnnouncedAsTheyAreShown) {
    TMainForm &f = start(R"({"cards": [{"faults": [{"op": "DI_ReadAll", "status": 16},
                                                   {"op": "DO_ReadbackAll", "status": 6}]}]})");
    f.show();
    clickBox(ui.DICheck);
    deliverTick(ui.PollTime);

    EXPECT_EQ(nameOf(ui.DILabel0), texts::callError(16, "DIReadAll"));
    EXPECT_EQ(nameOf(ui.DILabel1), QString());
    EXPECT_EQ(accessible(ui.DOGroup)->text(QAccessible::Description),
              QStringLiteral("Error 6 from DOReadbackAll.\nThe analog inputs are disabled"));
    EXPECT_EQ(nameOf(ui.DOGroup), QStringLiteral("Digital Out"));
    for (QCheckBox *box : {ui.DOCheck0, ui.DOCheck1, ui.DOCheck2, ui.DOCheck3, ui.DOCheck4}) {
        EXPECT_TRUE(accessible(box)->state().disabled) << box->objectName().toStdString();
    }
}

// An error line of a card's log keeps its form, and says what its status means where it stands:
// as the tooltip of the line under the pointer, and as the log's accessible description while
// the text cursor is on it.
TEST_F(Accessibility, ALogsErrorLineSaysWhatItsStatusMeans) {
    TMainForm &f = start(R"({"cards": [{"faults": [{"op": "DO_SetPWM", "status": 1095}]}]})");
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QTest::mouseClick(ui.PWMButton0, Qt::LeftButton);
    const QString error = QStringLiteral("Error 1095 from DOSetPWM.");
    ASSERT_TRUE(shownLog(f).endsWith(error + texts::LogBreak));
    const QString detail = error + QStringLiteral("\nEOPNOTSUPP: Operation not supported");

    const QTextBlock line = ui.LogMemo->document()->find(error).block();
    ASSERT_TRUE(line.isValid());
    QTextCursor cursor(line);
    ui.LogMemo->setTextCursor(cursor);
    EXPECT_EQ(accessible(ui.LogMemo)->text(QAccessible::Description), detail);
    const QPoint at = ui.LogMemo->cursorRect(cursor).center() + QPoint(4, 0);
    QHelpEvent onError(QEvent::ToolTip, at, ui.LogMemo->viewport()->mapToGlobal(at));
    QApplication::sendEvent(ui.LogMemo->viewport(), &onError);
    EXPECT_EQ(QToolTip::text(), detail);

    // Any other line has neither.
    cursor.movePosition(QTextCursor::Start);
    ui.LogMemo->setTextCursor(cursor);
    EXPECT_EQ(accessible(ui.LogMemo)->text(QAccessible::Description), QString());
    const QPoint intro = ui.LogMemo->cursorRect(cursor).center() + QPoint(4, 0);
    QHelpEvent onIntro(QEvent::ToolTip, intro, ui.LogMemo->viewport()->mapToGlobal(intro));
    QApplication::sendEvent(ui.LogMemo->viewport(), &onIntro);
    // The tip in view fades as Qt's tips do.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

// A card that could not be listed shows its error as its entry, and what the status means as
// the entry's tooltip and accessible description.
TEST_F(Accessibility, ACardListErrorEntrySaysWhatItsStatusMeans) {
    start(R"({"cards": [{"name": "Fine"}, {"name_status": 1013}, {"id_status": 1}]})");
    ASSERT_EQ(ui.CardCombo->count(), 3);
    EXPECT_EQ(ui.CardCombo->itemText(1), QStringLiteral("Error 1013 getting data: Card 1"));
    EXPECT_EQ(ui.CardCombo->itemData(1, Qt::ToolTipRole).toString(),
              QStringLiteral("Error 1013 getting data: Card 1\nEACCES: Permission denied"));
    EXPECT_EQ(ui.CardCombo->itemData(2, Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Error 1 getting data: Card 2\n"
                             "No such card: the card number is outside the table"));
    EXPECT_FALSE(ui.CardCombo->itemData(0, Qt::ToolTipRole).isValid());
}

TEST_F(Accessibility, IndicatorsAnnounceTheirStateAndThatTheyAreReadOnly) {
    TMainForm &f = start(KnownCard);
    const std::vector<QCheckBox *> indicators = {
        ui.WCRRCheck,    ui.TempGoodCheck,   ui.StatusDICheck1,   ui.StatusDICheck0,
        ui.FanGoodCheck, ui.PowerOverVCheck, ui.PowerUnderVCheck, ui.IRQGeneratedCheck};

    QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
    std::set<Qt::CheckState> seen;
    for (QCheckBox *box : indicators) {
        SCOPED_TRACE(box->objectName().toStdString());
        const QAccessible::State state = accessible(box)->state();
        seen.insert(box->checkState());
        EXPECT_EQ(bool(state.checked), box->checkState() == Qt::Checked);
        EXPECT_FALSE(state.checkStateMixed);
        EXPECT_TRUE(state.checkable);
        EXPECT_TRUE(state.readOnly);
        EXPECT_FALSE(state.focusable);
        // Nothing to press or toggle.
        EXPECT_TRUE(accessible(box)->actionInterface()->actionNames().isEmpty());
    }
    EXPECT_EQ(seen, (std::set<Qt::CheckState>{Qt::Checked, Qt::Unchecked}));

    // A change of card grays them until the next reading.
    selectCard(f, 1);
    for (QCheckBox *box : indicators) {
        SCOPED_TRACE(box->objectName().toStdString());
        ASSERT_EQ(box->checkState(), Qt::PartiallyChecked);
        const QAccessible::State state = accessible(box)->state();
        EXPECT_TRUE(state.checkStateMixed);
        EXPECT_FALSE(state.checked);
    }
}

TEST_F(Accessibility, TabGoesDownEachColumnAndTheColumnsLeftToRight) {
    startActive();
    EXPECT_EQ(QApplication::focusWidget(), ui.CardCombo);

    EXPECT_EQ(walk(ui, Qt::Key_Tab), TabStops);
    std::vector<std::string> backwards(TabStops.rbegin(), TabStops.rend() - 1);
    backwards.insert(backwards.begin(), "CardCombo");
    EXPECT_EQ(walk(ui, Qt::Key_Backtab), backwards);

    // Tab leaves the log view without typing into it.
    const QString log = ui.LogMemo->toPlainText();
    ui.LogMemo->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui.Button1);
    EXPECT_EQ(ui.LogMemo->toPlainText(), log);
}

TEST_F(Accessibility, WithoutCardsTabKeepsToTheCardListTheLogAndButton1) {
    startActive(R"({"cards": []})");

    EXPECT_EQ(walk(ui, Qt::Key_Tab), (std::vector<std::string>{"CardCombo", "LogMemo", "Button1"}));
}

TEST_F(Accessibility, RestartChoiceMovesWithTheArrowKeysAndTakesTheTabStopAlong) {
    TMainForm &f = startActive();
    tabTo(f, "NoRestartRadio");

    press(Qt::Key_Up);
    EXPECT_TRUE(ui.SoftRestartRadio->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), ui.SoftRestartRadio);
    press(Qt::Key_Up);
    EXPECT_TRUE(ui.MostlySoftRestartRadio->isChecked());
    EXPECT_FALSE(ui.NoRestartRadio->isChecked());

    // Tab now enters the group at the new choice.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), ui.DisableWDGCheck);
    press(Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), ui.MostlySoftRestartRadio);
    press(Qt::Key_Backtab);
    press(Qt::Key_Space);
    const auto requests = callsOf("WDG_HandleEvent");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["action"], 4);
}

// One key press in a sequence; the control is found by its object name, and the key is pressed
// once it has the focus.
struct KeyStep {
    const char *control; // reached with Tab
    Qt::Key key;
};

// One row of the table below. The value is compared only when an input is named; the card is
// compared in every row and is 0 unless given.
struct KeyAction {
    const char *label;
    std::vector<KeyStep> steps;
    const char *op;    // the library call the steps cause
    const char *input; // one of its inputs, or nullptr
    int value;
    int card = 0;
    bool tick = false; // the call comes with the next poll tick
};

// GoogleTest finds this by argument lookup and prints the label in failure messages instead of the
// bytes of the struct.
void PrintTo(const KeyAction &action, std::ostream *out) {
    *out << action.label;
}

class KeyboardActions : public Accessibility, public ::testing::WithParamInterface<KeyAction> {};

TEST_P(KeyboardActions, ReachTheCardLibrary) {
    const KeyAction &action = GetParam();
    TMainForm &f = startActive();
    tervex_sim::clearCalls();

    for (const KeyStep &step : action.steps) {
        tabTo(f, step.control);
        press(step.key);
    }
    if (action.tick) {
        deliverTick(ui.PollTime);
    }
    const auto calls = callsOf(action.op);
    ASSERT_FALSE(calls.empty()) << action.op << " not called";
    if (action.input) {
        EXPECT_EQ(calls.back()[action.input], action.value) << action.input;
    }
    EXPECT_EQ(calls.back()["card"], action.card);
}

// Each row starts from a new window. End and Home take the duty track to its limits, 254 and 1.
// The output boxes are numbered by bit, not by caption: DOCheck4 is TTL output 1 and clears bit 4,
// so 31 becomes 15. ReadDigital needs a tick because its call comes from polling, while ReadAnalog
// is seen by the enabling call that the box makes at once.
const KeyAction Actions[] = {
    {"NextCard", {{"CardCombo", Qt::Key_Down}}, "DO_ReadbackAll", nullptr, 0, 1},
    {"WaitForEvent", {{"Button1", Qt::Key_Space}}, "WDG_WaitForEvent", nullptr, 0},
    {"HandleEvent",
     {{"DisableWDGCheck", Qt::Key_Space}, {"WDGEventButton", Qt::Key_Space}},
     "WDG_HandleEvent",
     "action",
     1},
    {"Abort", {{"AbortButton", Qt::Key_Space}}, "WDG_AbortEventRequest", nullptr, 0},
    {"TimingTest", {{"GoWDGButton", Qt::Key_Space}}, "WDG_Start", nullptr, 0},
    {"CancelTiming",
     {{"GoWDGButton", Qt::Key_Space}, {"CancelWDGButton", Qt::Key_Space}},
     "WDG_Stop",
     nullptr,
     0},
    {"PwmAtFullDuty",
     {{"DutyCycleTrack", Qt::Key_End}, {"PWMButton3", Qt::Key_Space}},
     "DO_SetPWM",
     "duty",
     254},
    {"PwmAtLeastDuty",
     {{"DutyCycleTrack", Qt::Key_Home}, {"PWMButton1", Qt::Key_Space}},
     "DO_SetPWM",
     "duty",
     1},
    {"PwmStop", {{"PWMStopButton4", Qt::Key_Space}}, "DO_SetPWM", "run", 0},
    {"SpeakerOff", {{"SpeakerOffButton", Qt::Key_Space}}, "Speaker_SetFreq", "tone", 0},
    {"ToneFastest", {{"SpeakerFEFFButton", Qt::Key_Space}}, "Speaker_SetFreq", "tone", 0xFEFF},
    {"Tone2k", {{"Speaker2kButton", Qt::Key_Space}}, "Speaker_SetFreq", "tone", 2000},
    {"Tone100", {{"Speaker100Button", Qt::Key_Space}}, "Speaker_SetFreq", "tone", 100},
    {"ReadTemp", {{"TempButton", Qt::Key_Space}}, "WDG_ReadTemp", nullptr, 0},
    {"ReadStatus", {{"StatusButton", Qt::Key_Space}}, "WDG_ReadStatus", nullptr, 0},
    // Outputs 31 at start; each box clears its own bit.
    {"TtlOut0", {{"DOCheck0", Qt::Key_Space}}, "DO_WriteAll", "value", 31 - 1},
    {"TtlOut1", {{"DOCheck4", Qt::Key_Space}}, "DO_WriteAll", "value", 31 - 16},
    {"RelayOut0", {{"DOCheck3", Qt::Key_Space}}, "DO_WriteAll", "value", 31 - 8},
    {"FetOut0", {{"DOCheck1", Qt::Key_Space}}, "DO_WriteAll", "value", 31 - 2},
    {"FetOut1", {{"DOCheck2", Qt::Key_Space}}, "DO_WriteAll", "value", 31 - 4},
    {"ReadDigital", {{"DICheck", Qt::Key_Space}}, "DI_ReadAll", nullptr, 0, 0, true},
    {"ReadAnalog", {{"ADCCheck", Qt::Key_Space}}, "AI_Enable", nullptr, 0}};

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// a new row's label must keep to that.
std::string actionName(const ::testing::TestParamInfo<KeyAction> &param) {
    return param.param.label;
}

INSTANTIATE_TEST_SUITE_P(EveryAction, KeyboardActions, ::testing::ValuesIn(Actions), actionName);

} // namespace
