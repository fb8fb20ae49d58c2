// "Digital Out": a change the user makes to a box writes all five outputs; the readback at a card
// change and at every tick only sets the boxes, and a readback that fails grays them and shows
// them unknown.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>

#include "ControlTable.h"
#include "EventCounter.h"
#include "FormDriver.h"
#include "FormFixture.h"
#include "ProgramTexts.h"

namespace {

// What each box stands for, as the user reads it: its output bit (its caption is the control
// table's).
struct OutputBox {
    QCheckBox *FormControls::*box;
    const char *name;
    unsigned bit;

    QString caption() const { return *controlEntry(QLatin1String(name)).caption; }
};

const OutputBox Boxes[] = {
    {&FormControls::DOCheck0, "DOCheck0", 0x01}, {&FormControls::DOCheck4, "DOCheck4", 0x10},
    {&FormControls::DOCheck3, "DOCheck3", 0x08}, {&FormControls::DOCheck1, "DOCheck1", 0x02},
    {&FormControls::DOCheck2, "DOCheck2", 0x04},
};

// The output value the boxes show, read through their captions.
unsigned shownOutputs(const FormControls &ui) {
    unsigned value = 0;
    for (const QCheckBox *box : ui.DOGroup->findChildren<QCheckBox *>()) {
        for (const OutputBox &output : Boxes) {
            if (box->text() == output.caption() && box->checkState() == Qt::Checked) {
                value |= output.bit;
            }
        }
    }
    return value;
}

// Each box in the order they stand, as the user sees it: 'x' checked, '.' clear, '-' unknown.
std::string shownStates(const FormControls &ui) {
    std::string states;
    for (const OutputBox &output : Boxes) {
        const Qt::CheckState state = (ui.*output.box)->checkState();
        states += state == Qt::Checked ? 'x' : state == Qt::Unchecked ? '.' : '-';
    }
    return states;
}

QCheckBox *boxCaptioned(const FormControls &ui, const QString &caption) {
    for (QCheckBox *box : ui.DOGroup->findChildren<QCheckBox *>()) {
        if (box->text() == caption) {
            return box;
        }
    }
    return nullptr;
}

using Writes = std::vector<std::pair<int, unsigned>>; // card, value

Writes writes() {
    Writes seen;
    for (const auto &call : recorded::callsOf("DO_WriteAll")) {
        seen.emplace_back(call["card"].get<int>(), call["value"].get<unsigned>());
    }
    return seen;
}

unsigned cardOutputs(int card) {
    return tervex_sim::card(card)->outputs;
}

// A card whose readback leaves the cell unwritten.
const char *const SilentReadback =
    R"({"cards": [{"faults": [{"op": "DO_ReadbackAll", "status": 6}]}]})";

using DigitalOutputs = FormFixture;

// Their names, captions and places are in the control table's layout test, the bit each writes
// in the click test below. Without a readback that worked, no box claims a level: each shows
// unknown.
TEST_F(DigitalOutputs, BoxesStandInTheirGroupUnknownUntilRead) {
    start(SilentReadback);
    for (const OutputBox &output : Boxes) {
        SCOPED_TRACE(output.name);
        QCheckBox *box = ui.*output.box;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QLatin1String(output.name));
        EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    }
    EXPECT_TRUE(ui.DOWriteButton->isHidden());
    EXPECT_TRUE(writes().empty());
}

TEST_F(DigitalOutputs, StartUpReadbackSetsTheBoxesWithoutWriting) {
    for (const unsigned outputs : {0x00u, 0x0Au, 0x15u, 0x1Fu}) {
        SCOPED_TRACE(outputs);
        start(R"({"cards": [{"outputs": )" + std::to_string(outputs) + "}, {}]}");
        EXPECT_EQ(shownOutputs(ui), outputs);
        EXPECT_EQ(callsOf("DO_ReadbackAll").size(), 1u);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(cardOutputs(0), outputs);
    }
}

TEST_F(DigitalOutputs, CardSwitchShowsTheNewCardsOutputsWithoutWriting) {
    const std::pair<unsigned, unsigned> cases[] = {{0x0A, 0x15}, {0x1F, 0x00}, {0x01, 0x11}};
    for (const auto &[from, to] : cases) {
        SCOPED_TRACE(to);
        TMainForm &f = start(R"({"cards": [{"outputs": )" + std::to_string(from) +
                             R"(}, {"outputs": )" + std::to_string(to) + "}]}");
        tervex_sim::clearCalls();
        selectCard(f, 1);
        EXPECT_EQ(shownOutputs(ui), to);
        selectCard(f, 0);
        EXPECT_EQ(shownOutputs(ui), from);

        EXPECT_EQ(callsOf("DO_ReadbackAll").size(), 2u);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(cardOutputs(0), from);
        EXPECT_EQ(cardOutputs(1), to);
    }
}

TEST_F(DigitalOutputs, ReadbackEqualToTheBoxesWritesNothing) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10}, {"outputs": 10}]})");
    selectCard(f, 1);
    deliverTick(ui.PollTime);
    deliverTick(ui.PollTime);
    EXPECT_EQ(callsOf("DO_ReadbackAll").size(), 4u);
    EXPECT_EQ(callsOf("DO_ReadbackAll").back()["card"], 1);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(shownOutputs(ui), 0x0Au);
}

TEST_F(DigitalOutputs, TickFollowsOutputsChangedElsewhereWithoutWriting) {
    start(R"({"cards": [{"outputs": 10}]})");
    DO_WriteAll(0, 0x03); // another program on the same card
    tervex_sim::clearCalls();

    deliverTick(ui.PollTime);
    EXPECT_EQ(shownOutputs(ui), 0x03u);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(cardOutputs(0), 0x03u);
}

// Ten ticks a second: a readback that changes nothing must not repaint the five boxes each time.
TEST_F(DigitalOutputs, TickRepaintsOnlyTheBoxesWhoseOutputChanged) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10}]})");
    f.show();
    const auto painted = [&](const std::function<void()> &action) {
        QCoreApplication::processEvents();
        EventCounter count(QEvent::Paint);
        for (const OutputBox &output : Boxes) {
            (ui.*output.box)->installEventFilter(&count);
        }
        action();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return count.total();
    };
    EXPECT_EQ(painted([&] {
                  for (int tick = 0; tick < 3; ++tick) {
                      deliverTick(ui.PollTime);
                  }
              }),
              0);
    EXPECT_GT(painted([&] {
                  DO_WriteAll(0, 0x0B); // another program on the same card
                  deliverTick(ui.PollTime);
              }),
              0);
    EXPECT_EQ(shownOutputs(ui), 0x0Bu);
}

TEST_F(DigitalOutputs, ClickingABoxWritesAllFiveOutputs) {
    for (const OutputBox &output : Boxes) {
        SCOPED_TRACE(output.name);
        TMainForm &f = start(R"({"cards": [{"outputs": 10}, {"outputs": 10}]})");
        f.show();
        selectCard(f, 1);
        tervex_sim::clearCalls();

        // The box the user reads by its caption is the one of that name; the card gets its bit.
        QCheckBox *box = boxCaptioned(ui, output.caption());
        ASSERT_EQ(box, ui.*output.box);
        clickBox(box);
        const unsigned expected = 0x0Au ^ output.bit;
        EXPECT_EQ(writes(), (Writes{{1, expected}}));
        EXPECT_EQ(cardOutputs(1), expected);
        EXPECT_EQ(cardOutputs(0), 0x0Au);

        // The next readback finds what was written and changes nothing.
        deliverTick(ui.PollTime);
        EXPECT_EQ(writes().size(), 1u);
        EXPECT_EQ(shownOutputs(ui), expected);
    }
}

TEST_F(DigitalOutputs, KeyboardToggleWritesAllFiveOutputs) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10}]})");
    f.show();
    ui.DOCheck4->setFocus();
    QTest::keyClick(ui.DOCheck4, Qt::Key_Space);
    EXPECT_EQ(writes(), (Writes{{0, 0x1A}}));
    EXPECT_EQ(cardOutputs(0), 0x1Au);
}

TEST_F(DigitalOutputs, FailedWriteIsLoggedToTheCard) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10, "faults": [
        {"op": "DO_WriteAll", "status": 13, "times": 1}]}]})");
    f.show();
    const qsizetype mark = shownLog(f).size();
    clickBox(ui.DOCheck0);
    EXPECT_EQ(messagesSince(shownLog(f), mark), QStringList{texts::callError(13, "DOWriteAll")});
    EXPECT_EQ(cardOutputs(0), 0x0Au);
    // The next tick shows the outputs as they are; a write that succeeds logs nothing.
    deliverTick(ui.PollTime);
    EXPECT_EQ(shownOutputs(ui), 0x0Au);
    clickBox(ui.DOCheck0);
    EXPECT_EQ(cardOutputs(0), 0x0Bu);
    EXPECT_EQ(messagesSince(shownLog(f), mark).size(), 1);
}

// The boxes then show nothing the card has: they are grayed, say why, and take no click that
// would write four outputs nobody chose. The log says it once, not at every tick.
TEST_F(DigitalOutputs, FailedReadbackGraysTheBoxesUntilAReadbackSucceeds) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10, "faults": [
        {"op": "DO_ReadbackAll", "status": 6, "times": 4}]}, {"outputs": 5}]})");
    f.show();
    const QString error = texts::callError(6, "DOReadbackAll");
    EXPECT_EQ(messagesSince(shownLog(f), texts::Intro.size()), QStringList{error});
    for (int tick = 0; tick < 2; ++tick) {
        deliverTick(ui.PollTime);
    }
    EXPECT_FALSE(ui.DOGroup->isEnabled());
    const QString detail = error + QStringLiteral("\nThe analog inputs are disabled");
    EXPECT_EQ(ui.DOGroup->toolTip(), detail);
    EXPECT_EQ(ui.DOGroup->accessibleDescription(), detail);
    EXPECT_EQ(shownStates(ui), "-----");
    clickBox(ui.DOCheck3);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(messagesSince(shownLog(f), texts::Intro.size()), QStringList{error});

    // Another card whose readback works; back on the first one, its failure is told again.
    selectCard(f, 1);
    EXPECT_TRUE(ui.DOGroup->isEnabled());
    EXPECT_EQ(shownOutputs(ui), 0x05u);
    selectCard(f, 0);
    EXPECT_FALSE(ui.DOGroup->isEnabled());
    EXPECT_EQ(messagesSince(shownLog(f), texts::Intro.size()), (QStringList{error, error}));

    deliverTick(ui.PollTime);
    EXPECT_TRUE(ui.DOGroup->isEnabled());
    EXPECT_EQ(ui.DOGroup->toolTip(), QString());
    EXPECT_EQ(shownOutputs(ui), 0x0Au);
    EXPECT_EQ(shownStates(ui), "..xx.");
    // Two states again: a click switches the output, never to unknown.
    clickBox(ui.DOCheck3);
    clickBox(ui.DOCheck0);
    EXPECT_EQ(writes(), (Writes{{0, 0x02}, {0, 0x03}}));
    EXPECT_EQ(cardOutputs(0), 0x03u);
    EXPECT_EQ(shownStates(ui), "x..x.");
    EXPECT_EQ(messagesSince(shownLog(f), texts::Intro.size()), (QStringList{error, error}));
}

// The card shown before had its outputs read; the card shown now fails to: its group shows
// no box as that earlier card's, to the eye or to a screen reader.
TEST_F(DigitalOutputs, FailedReadbackShowsNoOutputsOfTheCardShownBefore) {
    TMainForm &f = start(R"({"cards": [{"outputs": 21}, {"outputs": 10, "faults": [
        {"op": "DO_ReadbackAll", "status": 19, "times": 1}]}]})");
    ASSERT_EQ(shownStates(ui), "xx..x");
    selectCard(f, 1);
    EXPECT_FALSE(ui.DOGroup->isEnabled());
    EXPECT_EQ(shownStates(ui), "-----");
    for (const OutputBox &output : Boxes) {
        const QAccessible::State state =
            QAccessible::queryAccessibleInterface(ui.*output.box)->state();
        EXPECT_TRUE(state.checkStateMixed) << output.name;
    }
    deliverTick(ui.PollTime);
    EXPECT_EQ(shownStates(ui), "..xx.");
    EXPECT_TRUE(writes().empty());
}

} // namespace
