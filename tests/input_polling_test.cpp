// Input polling: the readback, the digital inputs and the analog readings on every tick, a
// faulting reading switched off and reported, and the readings following the selected card.
#include <ostream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>

#include "FormDriver.h"
#include "FormFixture.h"
#include "ProgramTexts.h"
#include "app/FaultReport.h"
#include "app/FaultReportBox.h"

namespace {

using Labels = std::vector<QLabel *>;

// The order is that of the bits in the input byte: labels 0 to 3 show the isolated inputs, bits 0
// to 3, and labels 4 and 5 the TTL inputs, bits 4 and 5. The tests compare by position, so a
// reordering here breaks their expected lists.
Labels digitalLabels(const FormControls &ui) {
    return {ui.DILabel0, ui.DILabel1, ui.DILabel2, ui.DILabel3, ui.DILabel4, ui.DILabel5};
}

// In the order of a simulated card's "analog" array: temperature, humidity, then the four ADC
// channels. Entry 4 of that array therefore belongs to ADCLabel2.
Labels analogLabels(const FormControls &ui) {
    return {ui.InternalTempLabel, ui.RHLabel,   ui.ADCLabel0,
            ui.ADCLabel1,         ui.ADCLabel2, ui.ADCLabel3};
}

// Keeps the order of the labels, so that one comparison checks a whole group and a failure prints
// its six texts together.
QStringList textsOf(const Labels &labels) {
    QStringList texts;
    for (const QLabel *label : labels) {
        texts << label->text();
    }
    return texts;
}

// What a group shows while it has no reading. Qt compares a null and an empty QString as equal, so
// it matches a cleared label of either sort.
const QStringList SixEmpty(6, QString());

using Ops = std::vector<std::string>;

using InputPolling = FormFixture;

// Their captions, parents and places are in the control table's layout test.
TEST_F(InputPolling, GroupsHoldTheirBoxesAndEmptyLabels) {
    start();
    struct Group {
        QCheckBox *box;
        Labels labels;
        QStringList names;
    };
    const Group groups[] = {
        {ui.DICheck,
         digitalLabels(ui),
         {"DILabel0", "DILabel1", "DILabel2", "DILabel3", "DILabel4", "DILabel5"}},
        {ui.ADCCheck,
         analogLabels(ui),
         {"InternalTempLabel", "RHLabel", "ADCLabel0", "ADCLabel1", "ADCLabel2", "ADCLabel3"}},
    };
    for (const Group &g : groups) {
        SCOPED_TRACE(g.box->objectName().toStdString());
        EXPECT_FALSE(g.box->isChecked());
        for (int i = 0; i < 6; ++i) {
            // The cast is for the vector's unsigned index; the QStringList below takes a signed
            // one.
            QLabel *label = g.labels[static_cast<size_t>(i)];
            EXPECT_EQ(label->objectName(), g.names[i]);
            EXPECT_EQ(label->text(), QString());
        }
    }
    // The timer runs although both boxes are unchecked, because the readback of the outputs is
    // part of a tick without any reading.
    EXPECT_TRUE(ui.PollTime->isActive());
    EXPECT_EQ(ui.PollTime->interval(), 100);
}

// One window serves the four cases, so each starts from the boxes the one before left. The third
// unchecks the digital box and checks the analog one, which also shows that a group switched off
// goes empty again.
TEST_F(InputPolling, EachTickReadsBackThenTheCheckedReadingsInOrder) {
    struct Case {
        bool digital;
        bool analog;
        Ops ops;
    };
    const Case cases[] = {
        {false, false, {"DO_ReadbackAll"}},
        {true, false, {"DO_ReadbackAll", "DI_ReadAll"}},
        {false, true, {"DO_ReadbackAll", "AI_ReadAll"}},
        {true, true, {"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll"}},
    };
    TMainForm &f = start();
    f.show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ops.size());
        // A click toggles the box, so it is made only where the state differs from the case's.
        if (ui.DICheck->isChecked() != c.digital) {
            clickBox(ui.DICheck);
        }
        if (ui.ADCCheck->isChecked() != c.analog) {
            clickBox(ui.ADCCheck);
        }
        // Clicking the analog box calls AI_Enable or AI_Disable. Cleared after the clicks, the
        // record holds the tick's own calls alone.
        tervex_sim::clearCalls();
        deliverTick(ui.PollTime);
        EXPECT_EQ(ops(), c.ops);
        EXPECT_EQ(ui.DILabel0->text().isEmpty(), !c.digital);
        EXPECT_EQ(ui.InternalTempLabel->text().isEmpty(), !c.analog);
    }
}

TEST_F(InputPolling, InputByteShowsAsSixLevels) {
    // 21 is binary 010101: bits 0, 2 and 4 are set, so isolated inputs 0 and 2 and TTL input 0
    // read HIGH.
    TMainForm &f = start(R"({"cards": [{"inputs": 21}]})");
    f.show();
    clickBox(ui.DICheck);
    deliverTick(ui.PollTime);
    EXPECT_EQ(textsOf(digitalLabels(ui)),
              QStringList({"Isolated In 0: HIGH", "Isolated In 1: low", "Isolated In 2: HIGH",
                           "Isolated In 3: low", "TTL In 0: HIGH", "TTL In 1: low"}));

    // 0x2A is binary 101010, the complement of 21 in six bits, so each of the six lines must
    // change on the next tick.
    tervex_sim::setInputs(0, 0x2A);
    deliverTick(ui.PollTime);
    EXPECT_EQ(textsOf(digitalLabels(ui)),
              QStringList({"Isolated In 0: low", "Isolated In 1: HIGH", "Isolated In 2: low",
                           "Isolated In 3: HIGH", "TTL In 0: low", "TTL In 1: HIGH"}));
}

TEST_F(InputPolling, AllTwelveLinesInTwoLocales) {
    struct Case {
        QLocale locale;
        QStringList analog;
    };
    // From the input byte 43, binary 101011: bits 0, 1, 3 and 5 are set. These lines hold no
    // decimal number and stay the same in both locales.
    const QStringList digital = {"Isolated In 0: HIGH", "Isolated In 1: HIGH", "Isolated In 2: low",
                                 "Isolated In 3: HIGH", "TTL In 0: low",       "TTL In 1: HIGH"};
    // The locales differ in the decimal sign alone: 12000.0 becomes 12000,0, with no grouping of
    // thousands in either. 38.46 rounds up to 38.5 and -1234.56 to -1234.6.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates),
         {QString::fromUtf8("Internal Temp: 38.5\u00B0C"), "Humidity: 40.0 %RH",
          "12V Power: 12000.0 mV", "3.3V Power: 3300.2 mV", "External Temp: 0.0 mV",
          "Light Sensor: -1234.6 mV"}},
        {QLocale(QLocale::German, QLocale::Germany),
         {QString::fromUtf8("Internal Temp: 38,5\u00B0C"), "Humidity: 40,0 %RH",
          "12V Power: 12000,0 mV", "3.3V Power: 3300,2 mV", "External Temp: 0,0 mV",
          "Light Sensor: -1234,6 mV"}},
    };
    // 3300.25 is a tie that "%.1f" rounds to even; reading 4 is exactly the 460.0 offset.
    TMainForm &f = start(R"({"cards": [{"inputs": 43,
        "analog": [38.46, 40.0, 12000.0, 3300.25, 460.0, -1234.56]}]})");
    f.show();
    clickBox(ui.ADCCheck);
    clickBox(ui.DICheck);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Set while the window is already open: the next tick must format with the new default, so
        // a locale kept from the start would fail the second case.
        QLocale::setDefault(c.locale);
        deliverTick(ui.PollTime);
        EXPECT_EQ(textsOf(digitalLabels(ui)), digital);
        EXPECT_EQ(textsOf(analogLabels(ui)), c.analog);
    }
}

// A failed read shows as failed in its group, never as "low" or "0.0", and only there: ticks
// that keep failing add nothing to the card's log.
TEST_F(InputPolling, FailedReadsShowTheirErrorInPlaceOfTheReadings) {
    // With "after" 1 and "times" 10, the first read of each group succeeds, the next ten fail and
    // the twelfth succeeds again. Input byte 63 sets the six bits, so a line wrongly shown as
    // "low" would stand out.
    TMainForm &f = start(R"({"cards": [{"inputs": 63, "analog": [1, 2, 3, 4, 5, 6],
        "faults": [{"op": "DI_ReadAll", "status": 16, "after": 1, "times": 10},
                   {"op": "AI_ReadAll", "status": 19, "after": 1, "times": 10}]}]})");
    f.show();
    // The default locale is shared by the whole process; the texts expected below need its decimal
    // point.
    QLocale::setDefault(QLocale::c());
    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    ASSERT_EQ(ui.DILabel5->text(), QStringLiteral("TTL In 1: HIGH"));
    ASSERT_EQ(ui.ADCLabel3->text(), QStringLiteral("Light Sensor: 6.0 mV"));
    // Taken after the clicks and the good tick, so whatever is added later comes from the failing
    // ticks.
    const QString log = shownLog(f);

    const QString digitalError = texts::callError(16, "DIReadAll");
    const QString analogError = texts::callError(19, "AIReadAll");
    // Ten ticks use up the ten faults exactly; one more or fewer would upset the recovery checked
    // at the end.
    for (int tick = 0; tick < 10; ++tick) {
        deliverTick(ui.PollTime);
        // The first label of the group carries the error and the other five go blank, so no old
        // value stays beside it.
        ASSERT_EQ(textsOf(digitalLabels(ui)), QStringList({digitalError, "", "", "", "", ""}));
        ASSERT_EQ(textsOf(analogLabels(ui)), QStringList({analogError, "", "", "", "", ""}));
    }
    // The tip names what the status means, here a status no card library documents.
    const QString unknown = QStringLiteral("\nNot a status the card library documents");
    EXPECT_EQ(ui.DILabel0->toolTip(), digitalError + unknown);
    EXPECT_EQ(ui.InternalTempLabel->toolTip(), analogError + unknown);
    // The same text goes to the accessible description, so that a screen reader gets what the tip
    // shows.
    EXPECT_EQ(ui.DILabel0->accessibleDescription(), digitalError + unknown);
    EXPECT_EQ(shownLog(f), log);
    EXPECT_TRUE(ui.DICheck->isChecked());
    EXPECT_TRUE(ui.ADCCheck->isChecked());

    // Reading again, the lines come back and the error's tip goes.
    deliverTick(ui.PollTime);
    EXPECT_EQ(ui.DILabel0->text(), QStringLiteral("Isolated In 0: HIGH"));
    EXPECT_EQ(ui.InternalTempLabel->text(), QString::fromUtf8("Internal Temp: 1.0\u00B0C"));
    EXPECT_EQ(ui.DILabel0->toolTip(), QString());
    EXPECT_EQ(ui.InternalTempLabel->toolTip(), QString());
}

// Switching the converter is the user's action: a refusal goes to the card's log.
TEST_F(InputPolling, FailedConverterSwitchIsLoggedToTheCard) {
    // AI_ReadAll has no fault of its own here. As the enable is refused, the converter stays off
    // and the read fails with status 6.
    TMainForm &f = start(R"({"cards": [{"faults": [{"op": "AI_Enable", "status": 5},
                                                   {"op": "AI_Disable", "status": 7}]}]})");
    f.show();
    // The log's length before the clicks; messagesSince then leaves out what was logged earlier.
    const qsizetype mark = shownLog(f).size();
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    EXPECT_EQ(ui.InternalTempLabel->text(), texts::callError(6, "AIReadAll"));
    clickBox(ui.ADCCheck);
    // The two refusals are the whole of it: status 6 from the tick in between showed in the label
    // and was not logged.
    EXPECT_EQ(messagesSince(shownLog(f), mark),
              (QStringList{texts::callError(5, "AIEnable"), texts::callError(7, "AIDisable")}));
}

TEST_F(InputPolling, BoxesSwitchTheirReadingsOnAndOff) {
    TMainForm &f = start(R"({"cards": [{"inputs": 1}, {"inputs": 2}]})");
    f.show();
    selectCard(f, 1);
    tervex_sim::clearCalls();

    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    // Checking a box reads nothing by itself; the labels fill on the next tick.
    EXPECT_EQ(textsOf(digitalLabels(ui)), SixEmpty);
    // An assertion, not an expectation, since the next line indexes the first call.
    ASSERT_EQ(callsOf("AI_Enable").size(), 1u);
    EXPECT_EQ(callsOf("AI_Enable")[0]["card"], 1);
    EXPECT_TRUE(tervex_sim::card(1)->adcEnabled);
    deliverTick(ui.PollTime);
    EXPECT_EQ(ui.DILabel1->text(), QStringLiteral("Isolated In 1: HIGH"));
    EXPECT_FALSE(ui.ADCLabel0->text().isEmpty());

    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    // Unchecking clears the labels at once, with no tick in between.
    EXPECT_EQ(textsOf(digitalLabels(ui)), SixEmpty);
    EXPECT_EQ(textsOf(analogLabels(ui)), SixEmpty);
    EXPECT_EQ(callsOf("AI_Disable").size(), 1u);
    EXPECT_EQ(callsOf("AI_Disable")[0]["card"], 1);
    EXPECT_FALSE(tervex_sim::card(1)->adcEnabled);
    tervex_sim::clearCalls();
    deliverTick(ui.PollTime);
    EXPECT_EQ(ops(), Ops{"DO_ReadbackAll"});
    EXPECT_EQ(textsOf(digitalLabels(ui)), SixEmpty);

    clickBox(ui.DICheck);
    // Checked again, the group stays empty until a tick brings a fresh reading; the texts from
    // before do not return.
    EXPECT_EQ(textsOf(digitalLabels(ui)), SixEmpty);
    deliverTick(ui.PollTime);
    EXPECT_EQ(ui.DILabel1->text(), QStringLiteral("Isolated In 1: HIGH"));
}

TEST_F(InputPolling, CardSwitchClearsTheLabelsAndTheNextTickReadsTheNewCard) {
    TMainForm &f = start(R"({"cards": [{"inputs": 1, "analog": [1, 2, 3, 4, 5, 6]},
                                       {"inputs": 2, "analog": [7, 8, 9, 10, 11, 12]}]})");
    f.show();
    QLocale::setDefault(QLocale::c());
    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    // Makes sure card 0's values were on show, so that the empty labels after the switch mean
    // something.
    ASSERT_EQ(ui.InternalTempLabel->text(), QString::fromUtf8("Internal Temp: 1.0\u00B0C"));
    tervex_sim::clearCalls();

    selectCard(f, 1);
    EXPECT_EQ(textsOf(digitalLabels(ui)), SixEmpty);
    EXPECT_EQ(textsOf(analogLabels(ui)), SixEmpty);
    // The switch clears what was read but leaves the user's choice of readings, and the polling,
    // as they were.
    EXPECT_TRUE(ui.DICheck->isChecked());
    EXPECT_TRUE(ui.ADCCheck->isChecked());
    EXPECT_TRUE(ui.PollTime->isActive());

    // The new card's converter was never switched on: its read fails, and says so.
    deliverTick(ui.PollTime);
    // The record was cleared before the switch, so this covers both the switch and the tick:
    // neither touches a converter.
    EXPECT_TRUE(callsOf("AI_Enable").empty());
    EXPECT_TRUE(callsOf("AI_Disable").empty());
    const auto reads = callsOf("AI_ReadAll");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0]["card"], 1);
    EXPECT_EQ(ui.DILabel1->text(), QStringLiteral("Isolated In 1: HIGH"));
    EXPECT_EQ(ui.InternalTempLabel->text(), texts::callError(6, "AIReadAll"));
    // The error stands in the group's first label, so this later one stays empty.
    EXPECT_EQ(ui.ADCLabel2->text(), QString());
}

// The card change's readback raises: the fault goes to the report, and the ticks read the card
// now shown all the same, the readback first.
TEST_F(InputPolling, TicksFollowACardChangeWhoseReadbackFaults) {
    // The fault has "times" 1 and no "after", so card 1's first readback, made by the card change,
    // uses it up and the tick's readback succeeds.
    TMainForm &f = start(R"({"cards": [{"inputs": 1}, {"inputs": 2, "outputs": 5, "faults": [
        {"op": "DO_ReadbackAll", "raise": "readback lost", "times": 1}]}]})");
    f.show();
    clickBox(ui.DICheck);
    deliverTick(ui.PollTime);
    ASSERT_EQ(ui.DILabel0->text(), QStringLiteral("Isolated In 0: HIGH"));
    // The report is one instance for the process, so the tests compare its count with an earlier
    // value instead of a fixed number.
    const int reportedBefore = FaultReport::instance().reported();

    selectCard(f, 1);
    EXPECT_EQ(FaultReport::instance().reported(), reportedBefore + 1);
    tervex_sim::clearCalls();
    deliverTick(ui.PollTime);
    EXPECT_EQ(ops(), (Ops{"DO_ReadbackAll", "DI_ReadAll"}));
    for (const auto &call : recorded::calls()) {
        EXPECT_EQ(call["card"], 1);
    }
    EXPECT_EQ(ui.DILabel1->text(), QStringLiteral("Isolated In 1: HIGH"));
    // Outputs 5 is binary 101: bit 0 is on and bit 1 off. The boxes follow the tick's readback, as
    // the card change's own had failed.
    EXPECT_TRUE(ui.DOCheck0->isChecked());
    EXPECT_FALSE(ui.DOCheck1->isChecked());
}

// A reading whose library call raises: which box, which labels, and whether AI_Disable follows.
struct FaultingReading {
    const char *op;
    // A pointer to member, because the parameters are made before a fixture and its controls
    // exist; the test applies it to its own ui.
    QCheckBox *FormControls::*box;
    Labels (*labels)(const FormControls &);
    // The reading that does not fault; its box and texts must come through unchanged.
    QCheckBox *FormControls::*other;
    Labels (*otherLabels)(const FormControls &);
    // The calls of the tick in which the fault is raised, then those of the tick after it, while
    // the reading is off.
    Ops faultTick;
    Ops laterTick;
    size_t disables;
    const char *logged; // the card's log line that says the reading was switched off
};

// GoogleTest finds this by argument lookup and prints the operation's name in place of the
// struct's raw bytes.
void PrintTo(const FaultingReading &reading, std::ostream *os) {
    *os << reading.op;
}

// FormFixture is already a test class, so the parameter comes in through the interface;
// TestWithParam would add a second Test base.
class ReadingFault : public FormFixture, public ::testing::WithParamInterface<FaultingReading> {};

TEST_P(ReadingFault, SwitchesTheReadingOffAndIsReportedWhileTheProgramRuns) {
    const FaultingReading &p = GetParam();
    // With "after" 1 and "times" 1, the first read fills the labels, the second raises and the
    // third works again, which the last part of the test relies on.
    TMainForm &f = start(std::string(R"({"cards": [{"faults": [{"op": ")") + p.op +
                         R"(", "raise": "converter jammed", "after": 1, "times": 1}]}]})");
    f.show();
    clickBox(ui.*p.box);
    clickBox(ui.*p.other);
    deliverTick(ui.PollTime);
    ASSERT_FALSE(p.labels(ui)[0]->text().isEmpty());
    const QStringList otherBefore = textsOf(p.otherLabels(ui));
    FaultReport &report = FaultReport::instance();
    // No report is open yet, so the one found after the tick was opened by this fault.
    ASSERT_EQ(report.box(), nullptr);
    const int reportedBefore = report.reported();
    const QString log = shownLog(f);
    tervex_sim::clearCalls();

    deliverTick(ui.PollTime);
    // The card's log keeps why, also once the report is closed.
    EXPECT_EQ(messagesSince(shownLog(f), log.size()), QStringList{QString::fromUtf8(p.logged)});
    // Compares the whole log, so the line must be added exactly once, after what was there, and
    // closed by the log's break.
    EXPECT_EQ(cardLog(f, 0), log + QString::fromUtf8(p.logged) + texts::LogBreak);
    EXPECT_FALSE((ui.*p.box)->isChecked());
    EXPECT_EQ(textsOf(p.labels(ui)), SixEmpty);
    EXPECT_EQ(ops(), p.faultTick);
    EXPECT_EQ(callsOf("AI_Disable").size(), p.disables);
    EXPECT_TRUE(callsOf(p.op).back().contains("fault"));
    ASSERT_NE(report.box(), nullptr);
    EXPECT_TRUE(report.box()->listed().startsWith(QStringLiteral("polling: converter jammed\n")))
        << report.box()->listed().toStdString();
    EXPECT_EQ(report.reported(), reportedBefore + 1);
    // The other reading keeps its box and what it showed.
    EXPECT_TRUE((ui.*p.other)->isChecked());
    // Holds in both cases for different reasons: after a digital fault the analog read is not
    // reached, and before an analog fault the digital inputs are read again with the same result.
    EXPECT_EQ(textsOf(p.otherLabels(ui)), otherBefore);

    // The program goes on polling, without the failed reading.
    EXPECT_TRUE(ui.PollTime->isActive());
    // Closed before polling goes on, so that the null box at the end shows that no later tick
    // opened a new one.
    report.box()->close();
    QCoreApplication::processEvents();
    tervex_sim::clearCalls();
    deliverTick(ui.PollTime);
    EXPECT_EQ(ops(), p.laterTick);
    EXPECT_EQ(textsOf(p.labels(ui)), SixEmpty);
    EXPECT_EQ(report.reported(), reportedBefore + 1);

    // Checked again, it reads from the next tick on.
    clickBox(ui.*p.box);
    deliverTick(ui.PollTime);
    EXPECT_FALSE(p.labels(ui)[0]->text().isEmpty());
    EXPECT_EQ(report.box(), nullptr);
}

// The last argument names each instance by the first two letters of its operation, DI or AI.
// GoogleTest requires unique names, so another entry with the same prefix would need a different
// rule.
INSTANTIATE_TEST_SUITE_P(
    InputPolling, ReadingFault,
    ::testing::Values(
        // The rest of the tick is skipped: no analog read after the digital fault.
        FaultingReading{"DI_ReadAll", &FormControls::DICheck, digitalLabels,
                        &FormControls::ADCCheck, analogLabels, Ops{"DO_ReadbackAll", "DI_ReadAll"},
                        Ops{"DO_ReadbackAll", "AI_ReadAll"}, 0,
                        "Fault in DIReadAll: converter jammed. \"Read Digital Inputs\" is "
                        "switched off; check it to read again."},
        FaultingReading{"AI_ReadAll", &FormControls::ADCCheck, analogLabels, &FormControls::DICheck,
                        digitalLabels,
                        Ops{"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll", "AI_Disable"},
                        Ops{"DO_ReadbackAll", "DI_ReadAll"}, 1,
                        "Fault in AIReadAll: converter jammed. \"Read Analog Inputs\" is "
                        "switched off; check it to read again."}),
    [](const auto &instance) { return std::string(instance.param.op).substr(0, 2); });

// Only a failing reading is switched off: a fault of the readback ends the tick and reaches the
// fault report, and both readings stay on for the next tick.
TEST_F(InputPolling, ReadbackFaultEndsTheTickAndIsReported) {
    // "after" 2 lets two readbacks through: one made before the first tick and that tick's own.
    // The second tick's readback is the third and raises.
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "DO_ReadbackAll", "raise": "readback lost", "after": 2, "times": 1}]}]})");
    f.show();
    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    const QStringList digital = textsOf(digitalLabels(ui));
    const QString log = shownLog(f);
    FaultReport &report = FaultReport::instance();
    const int reportedBefore = report.reported();
    tervex_sim::clearCalls();

    deliverTick(ui.PollTime);
    // The readback comes first in a tick, so its fault keeps both reads from being made, and the
    // labels go on showing the last good values.
    EXPECT_EQ(ops(), Ops{"DO_ReadbackAll"});
    EXPECT_TRUE(ui.DICheck->isChecked());
    EXPECT_TRUE(ui.ADCCheck->isChecked());
    EXPECT_EQ(textsOf(digitalLabels(ui)), digital);
    EXPECT_EQ(shownLog(f), log) << "no reading was switched off";
    EXPECT_TRUE(callsOf("AI_Disable").empty());
    ASSERT_NE(report.box(), nullptr);
    EXPECT_TRUE(report.box()->listed().startsWith(QStringLiteral("polling: readback lost\n")))
        << report.box()->listed().toStdString();
    EXPECT_EQ(report.reported(), reportedBefore + 1);

    report.box()->close();
    QCoreApplication::processEvents();
    tervex_sim::clearCalls();
    deliverTick(ui.PollTime);
    // The fault was for one call, so the next tick runs complete and in the usual order, with no
    // box clicked again.
    EXPECT_EQ(ops(), (Ops{"DO_ReadbackAll", "DI_ReadAll", "AI_ReadAll"}));
}

} // namespace
