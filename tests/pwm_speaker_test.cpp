// "PWM Output" and "Speaker": start and stop per channel at the slider's duty, four tones.
#include <iterator>
#include <ostream>
#include <vector>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>

#include "FormDriver.h"
#include "FormFixture.h"
#include "ProgramTexts.h"

namespace {

// One row of the PWM group and the channel the card numbers it by (names, captions and places
// are the control table's).
struct PwmRow {
    // Pointers to members rather than buttons, so the table can be constant and exist before any
    // form does; a test gets the real button of its own form with `ui.*row.start`.
    QPushButton *FormControls::*start;
    QPushButton *FormControls::*stop;
    const char *startName;
    const char *stopName;
    unsigned channel;
};

// The tests walk this table in order and compare whole call lists, so the channel in each row must
// be the one its two buttons address.
const PwmRow Rows[] = {
    {&FormControls::PWMButton0, &FormControls::PWMStopButton0, "PWMButton0", "PWMStopButton0", 0},
    {&FormControls::PWMButton1, &FormControls::PWMStopButton1, "PWMButton1", "PWMStopButton1", 1},
    {&FormControls::PWMButton2, &FormControls::PWMStopButton2, "PWMButton2", "PWMStopButton2", 2},
    {&FormControls::PWMButton3, &FormControls::PWMStopButton3, "PWMButton3", "PWMStopButton3", 3},
    {&FormControls::PWMButton4, &FormControls::PWMStopButton4, "PWMButton4", "PWMStopButton4", 4},
};

struct Tone {
    QPushButton *FormControls::*button;
    const char *name;
    unsigned tone;
};

// The order matters to EachToneButtonSendsItsTone, which walks the table backwards: 100, 2000,
// 65279, then 0. A tone added before the first entry would become the last one sent there.
const Tone Tones[] = {
    {&FormControls::SpeakerOffButton, "SpeakerOffButton", 0},
    {&FormControls::SpeakerFEFFButton, "SpeakerFEFFButton", 65279},
    {&FormControls::Speaker2kButton, "Speaker2kButton", 2000},
    {&FormControls::Speaker100Button, "Speaker100Button", 100},
};

struct PwmCall {
    int card;
    unsigned channel;
    unsigned duty;
    // In the calls these tests expect, -1 comes from a start button and 0 from a stop button.
    int run;
    // Lets whole vectors of calls be compared with EXPECT_EQ, so a missing, extra or misordered
    // call fails as well as a wrong field.
    bool operator==(const PwmCall &) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PwmCall; without it a failed comparison would print raw bytes.
void PrintTo(const PwmCall &c, std::ostream *os) {
    *os << "{card " << c.card << ", channel " << c.channel << ", duty " << c.duty << ", run "
        << c.run << '}';
}

// Reduces the recorded calls to the fields compared here. The record accumulates, so a test calls
// clearCalls() first to see just its own clicks.
std::vector<PwmCall> pwmCalls() {
    std::vector<PwmCall> seen;
    for (const auto &call : recorded::callsOf("DO_SetPWM")) {
        seen.push_back({call["card"].get<int>(), call["channel"].get<unsigned>(),
                        call["duty"].get<unsigned>(), call["run"].get<int>()});
    }
    return seen;
}

// QIcon has no equality operator, so icons are compared as images drawn at one fixed size.
QImage glyph(const QIcon &icon) {
    return icon.pixmap(16, 16).toImage();
}

// Two cards, so that a call sent to the wrong one shows up in the card number or in the other
// card's state.
const char *const TwoCards = R"({"cards": [{"name": "A"}, {"name": "B"}]})";

using PwmSpeaker = FormFixture;

TEST_F(PwmSpeaker, ControlsStandInTheirGroupsAndReachTheirChannelsAndTones) {
    TMainForm &f = start(TwoCards);
    f.show();
    for (QLabel *label : {ui.Label2, ui.Label1}) {
        EXPECT_EQ(label->alignment(), Qt::AlignHCenter | Qt::AlignBottom);
    }

    const QSlider *track = ui.DutyCycleTrack;
    EXPECT_EQ(track->orientation(), Qt::Horizontal);
    EXPECT_EQ(track->minimum(), 1);
    EXPECT_EQ(track->maximum(), 254);
    EXPECT_EQ(track->value(), 128);
    EXPECT_EQ(track->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(track->tickInterval(), 16);

    const QImage cancel = glyph(f.style()->standardIcon(QStyle::SP_DialogCancelButton));
    // Two null images compare equal, so without this check the icon comparison below could pass
    // with nothing drawn.
    ASSERT_FALSE(cancel.isNull());
    for (const PwmRow &row : Rows) {
        SCOPED_TRACE(row.startName);
        // Hides the fixture's start() for the rest of the loop body.
        QPushButton *start = ui.*row.start;
        QPushButton *stop = ui.*row.stop;
        EXPECT_EQ(start->objectName(), QLatin1String(row.startName));
        EXPECT_EQ(stop->objectName(), QLatin1String(row.stopName));
        // Each of the row's buttons addresses the row's channel, and no other.
        tervex_sim::clearCalls();
        QTest::mouseClick(start, Qt::LeftButton);
        QTest::mouseClick(stop, Qt::LeftButton);
        // The slider is untouched and stands at 128, so both calls carry the same duty here and
        // differ in `run` alone; StopSendsDuty128WhateverTheSliderShows tells the two sources of
        // 128 apart.
        EXPECT_EQ(pwmCalls(),
                  (std::vector<PwmCall>{{0, row.channel, 128, -1}, {0, row.channel, 128, 0}}));
        EXPECT_EQ(glyph(stop->icon()), cancel);
    }

    for (const Tone &tone : Tones) {
        SCOPED_TRACE(tone.name);
        QPushButton *button = ui.*tone.button;
        EXPECT_EQ(button->objectName(), QLatin1String(tone.name));
        tervex_sim::clearCalls();
        QTest::mouseClick(button, Qt::LeftButton);
        const auto calls = callsOf("Speaker_SetFreq");
        // An assertion that ends the test, because calls[0] is read next.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["tone"], tone.tone);
    }
}

TEST_F(PwmSpeaker, StartSendsTheSlidersDutyOnTheRowsChannel) {
    struct Move {
        const char *what;
        Qt::Key key; // Qt::Key_unknown: the slider stays where it is
        unsigned duty;
    };
    // The moves build on each other, as the slider is not reset between them: Left gives 253 only
    // because End has just put it at 254.
    const Move moves[] = {
        {"start position", Qt::Key_unknown, 128},
        {"Home", Qt::Key_Home, 1},
        {"End", Qt::Key_End, 254},
        {"one step left of the end", Qt::Key_Left, 253},
    };
    TMainForm &f = start(TwoCards);
    f.show();
    selectCard(f, 1);
    for (const Move &move : moves) {
        SCOPED_TRACE(move.what);
        tervex_sim::clearCalls();
        if (move.key != Qt::Key_unknown) {
            QTest::keyClick(ui.DutyCycleTrack, move.key);
        }
        EXPECT_EQ(ui.DutyCycleTrack->value(), static_cast<int>(move.duty));
        EXPECT_TRUE(callsOf("DO_SetPWM").empty()); // moving the slider sends nothing

        // Filled click by click and compared once after the loop: for "Home" it ends as five calls
        // on card 1, channels 0 to 4, each with duty 1 and run -1.
        std::vector<PwmCall> expected;
        for (const PwmRow &row : Rows) {
            QTest::mouseClick(ui.*row.start, Qt::LeftButton);
            expected.push_back({1, row.channel, move.duty, -1});
            // Read again after each click, since it is a copy of the channel's state and would not
            // follow later calls.
            const auto pwm = tervex_sim::card(1)->pwm[row.channel];
            EXPECT_TRUE(pwm.running) << row.startName;
            EXPECT_EQ(pwm.duty, move.duty) << row.startName;
        }
        EXPECT_EQ(pwmCalls(), expected);
    }
    // A spot check on the card not selected; the card number in each expected call covers the
    // other channels.
    EXPECT_FALSE(tervex_sim::card(0)->pwm[0].running);
}

TEST_F(PwmSpeaker, StopSendsDuty128WhateverTheSliderShows) {
    TMainForm &f = start(TwoCards);
    f.show();
    selectCard(f, 1);
    // Home and End put the slider at 1 and 254, both different from 128, so a stop that took its
    // duty from the slider would fail at either end.
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End}) {
        QTest::keyClick(ui.DutyCycleTrack, key);
        for (const PwmRow &row : Rows) {
            SCOPED_TRACE(row.startName);
            // Started first, so that the channel found not running below was stopped by the click;
            // clearing the record then leaves the stop as the one call to compare.
            QTest::mouseClick(ui.*row.start, Qt::LeftButton);
            tervex_sim::clearCalls();
            QTest::mouseClick(ui.*row.stop, Qt::LeftButton);
            EXPECT_EQ(pwmCalls(), (std::vector<PwmCall>{{1, row.channel, 128, 0}}));
            EXPECT_FALSE(tervex_sim::card(1)->pwm[row.channel].running);
        }
    }
}

TEST_F(PwmSpeaker, EachToneButtonSendsItsTone) {
    TMainForm &f = start(TwoCards);
    f.show();
    selectCard(f, 1);
    // "Off" last, so that its 0 follows a tone.
    for (auto it = std::rbegin(Tones); it != std::rend(Tones); ++it) {
        const Tone &tone = *it;
        SCOPED_TRACE(tone.name);
        tervex_sim::clearCalls();
        QTest::mouseClick(ui.*tone.button, Qt::LeftButton);
        const auto calls = callsOf("Speaker_SetFreq");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0]["card"], 1);
        EXPECT_EQ(calls[0]["tone"], tone.tone);
        // Checks what the card holds as well as what was sent; for the last button this is 0
        // replacing 65279.
        EXPECT_EQ(tervex_sim::card(1)->tone, tone.tone);
    }
    EXPECT_EQ(tervex_sim::card(0)->tone, 0u);
}

// Each button is one call: a refusal goes to the selected card's log, a success logs nothing.
TEST_F(PwmSpeaker, RefusedCallsAreLoggedToTheSelectedCard) {
    struct Case {
        QPushButton *FormControls::*button;
        // The name as the log message writes it, without the underscore that the fault rules' `op`
        // has.
        const char *call;
        unsigned status; // the fault rule's
    };
    const Case cases[] = {
        {&FormControls::PWMButton2, "DOSetPWM", 22},
        {&FormControls::PWMStopButton4, "DOSetPWM", 22},
        {&FormControls::Speaker100Button, "SpeakerSetFreq", 95},
    };
    // Card 0 has no faults and card 1 refuses both calls, so the same three clicks give the
    // success case and the failure case.
    TMainForm &f = start(R"({"cards": [{}, {"faults": [{"op": "DO_SetPWM", "status": 22},
                                                     {"op": "Speaker_SetFreq", "status": 95}]}]})");
    f.show();
    // Taken before any click; each successful call on card 0 must leave the log exactly like this.
    const QString log0 = shownLog(f);
    QStringList expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        QTest::mouseClick(ui.*c.button, Qt::LeftButton);
        EXPECT_EQ(shownLog(f), log0);
    }
    selectCard(f, 1);
    // Taken after the card change, so that only text added by the clicks below is compared, not
    // what card 1's log already showed.
    const qsizetype mark = shownLog(f).size();
    for (const Case &c : cases) {
        QTest::mouseClick(ui.*c.button, Qt::LeftButton);
        expected << texts::callError(c.status, c.call);
    }
    EXPECT_EQ(messagesSince(shownLog(f), mark), expected);
    EXPECT_EQ(ui.LogMemo->toPlainText(), viewOf(cardLog(f, 1)));
    // The refused start must not have changed the card. Card 1 is the one to look at, since the
    // same button succeeded on card 0.
    EXPECT_FALSE(tervex_sim::card(1)->pwm[2].running);
}

} // namespace
