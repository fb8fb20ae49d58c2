// "Digital Out": the five boxes write all outputs on every change and follow the card's readback.
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "ControlTable.h"
#include "FormDriver.h"
#include "FormFixture.h"
#include "app/Tag.h"

namespace {

// What each box stands for, as the user reads it: its output bit (its caption is the control
// table's).
struct OutputBox {
    QCheckBox *TMainForm::*box;
    const char *name;
    unsigned bit;

    QString caption() const { return *controlEntry(QLatin1String(name)).caption; }
};

const OutputBox Boxes[] = {
    {&TMainForm::DOCheck0, "DOCheck0", 0x01}, {&TMainForm::DOCheck4, "DOCheck4", 0x10},
    {&TMainForm::DOCheck3, "DOCheck3", 0x08}, {&TMainForm::DOCheck1, "DOCheck1", 0x02},
    {&TMainForm::DOCheck2, "DOCheck2", 0x04},
};

// The output value the boxes show, read through their captions.
unsigned shownOutputs(const TMainForm &f) {
    unsigned value = 0;
    for (const QCheckBox *box : f.DOGroup->findChildren<QCheckBox *>()) {
        for (const OutputBox &output : Boxes) {
            if (box->text() == output.caption() && box->isChecked()) {
                value |= output.bit;
            }
        }
    }
    return value;
}

QCheckBox *boxCaptioned(const TMainForm &f, const QString &caption) {
    for (QCheckBox *box : f.DOGroup->findChildren<QCheckBox *>()) {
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

// Their names, captions and places are in the control table's layout test.
TEST_F(DigitalOutputs, BoxesStandInTheirGroupWithTheirTagsCheckedAtStart) {
    TMainForm &f = start(SilentReadback);
    for (const OutputBox &output : Boxes) {
        SCOPED_TRACE(output.name);
        QCheckBox *box = f.*output.box;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->objectName(), QLatin1String(output.name));
        EXPECT_EQ(1u << tagOf(box), output.bit);
        EXPECT_TRUE(box->isChecked());
    }
    EXPECT_TRUE(f.DOWriteButton->isHidden());
    EXPECT_TRUE(writes().empty());
}

TEST_F(DigitalOutputs, StartUpReadbackSetsTheBoxesWithoutWriting) {
    for (const unsigned outputs : {0x00u, 0x0Au, 0x15u, 0x1Fu}) {
        SCOPED_TRACE(outputs);
        TMainForm &f = start(R"({"cards": [{"outputs": )" + std::to_string(outputs) + "}, {}]}");
        EXPECT_EQ(shownOutputs(f), outputs);
        EXPECT_EQ(callsOf("DO_ReadbackAll").size(), 1u);
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(cardOutputs(0), outputs);
    }
}

struct CardSwitch {
    unsigned from;
    unsigned to;
    std::vector<unsigned> written; // each changed box, in the order DOCheck0 to DOCheck4
};

TEST_F(DigitalOutputs, CardSwitchWritesOnceForEachChangedBoxEndingAtTheNewCardsOutputs) {
    const CardSwitch cases[] = {
        {0x0A, 0x15, {0x0B, 0x09, 0x0D, 0x05, 0x15}},
        {0x1F, 0x00, {0x1E, 0x1C, 0x18, 0x10, 0x00}},
        {0x01, 0x11, {0x11}},
    };
    for (const CardSwitch &c : cases) {
        SCOPED_TRACE(c.to);
        TMainForm &f = start(R"({"cards": [{"outputs": )" + std::to_string(c.from) +
                             R"(}, {"outputs": )" + std::to_string(c.to) + "}]}");
        tervex_sim::clearCalls();
        selectCard(f, 1);

        Writes expected;
        for (const unsigned value : c.written) {
            expected.emplace_back(1, value);
        }
        EXPECT_EQ(writes(), expected);
        EXPECT_EQ(shownOutputs(f), c.to);
        EXPECT_EQ(cardOutputs(1), c.to);
        EXPECT_EQ(cardOutputs(0), c.from);
    }
}

TEST_F(DigitalOutputs, ReadbackEqualToTheBoxesWritesNothing) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10}, {"outputs": 10}]})");
    selectCard(f, 1);
    f.PollTimeTimer();
    f.PollTimeTimer();
    EXPECT_EQ(callsOf("DO_ReadbackAll").size(), 4u);
    EXPECT_EQ(callsOf("DO_ReadbackAll").back()["card"], 1);
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(shownOutputs(f), 0x0Au);
}

TEST_F(DigitalOutputs, TickFollowsOutputsChangedElsewhere) {
    TMainForm &f = start(R"({"cards": [{"outputs": 10}]})");
    DO_WriteAll(0, 0x03); // another program on the same card
    tervex_sim::clearCalls();

    f.PollTimeTimer();
    EXPECT_EQ(shownOutputs(f), 0x03u);
    EXPECT_EQ(writes(), (Writes{{0, 0x0B}, {0, 0x03}}));
    EXPECT_EQ(cardOutputs(0), 0x03u);
}

TEST_F(DigitalOutputs, ClickingABoxWritesAllFiveOutputs) {
    for (const OutputBox &output : Boxes) {
        SCOPED_TRACE(output.name);
        TMainForm &f = start(R"({"cards": [{"outputs": 10}, {"outputs": 10}]})");
        f.show();
        selectCard(f, 1);
        tervex_sim::clearCalls();

        clickBox(boxCaptioned(f, output.caption()));
        const unsigned expected = 0x0Au ^ output.bit;
        EXPECT_EQ(writes(), (Writes{{1, expected}}));
        EXPECT_EQ(cardOutputs(1), expected);
        EXPECT_EQ(cardOutputs(0), 0x0Au);

        // The next readback finds what was written and changes nothing.
        f.PollTimeTimer();
        EXPECT_EQ(writes().size(), 1u);
        EXPECT_EQ(shownOutputs(f), expected);
    }
}

TEST_F(DigitalOutputs, UnwrittenReadbackLeavesTheBoxesAndTheOutputs) {
    TMainForm &f = start(SilentReadback);
    f.show();
    clickBox(f.DOCheck3);
    ASSERT_EQ(writes(), (Writes{{0, 0x17}}));

    f.PollTimeTimer();
    EXPECT_EQ(callsOf("DO_ReadbackAll").back()["status"], 6);
    EXPECT_EQ(shownOutputs(f), 0x17u);
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_EQ(cardOutputs(0), 0x17u);
}

} // namespace
