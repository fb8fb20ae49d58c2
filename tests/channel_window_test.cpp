// Changes sent over the live channel reach the main window at its next reading, as a change at
// a real card would: an input at the next poll, the fan and the 12 V supply at the next
// "Read Status".
#include <ostream>
#include <string>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ChannelClient.h"
#include "FormDriver.h"
#include "FormFixture.h"

namespace {

using nlohmann::json;

using ChannelWindow = WithChannel<FormFixture>;

const json kChanged = json::parse(R"({"reply": "changed", "card": 0})");

TEST_F(ChannelWindow, InputFlippedShowsHighAtTheNextPoll) {
    TMainForm &f = start();
    f.show();
    clickBox(ui.DICheck);
    deliverTick(ui.PollTime);
    ASSERT_EQ(ui.DILabel4->text(), QStringLiteral("TTL In 0: low"));

    ChannelClient panel(channelPath());
    EXPECT_EQ(panel.ask(R"({"card": 0, "set": {"inputs": 16}})"), kChanged);
    EXPECT_EQ(ui.DILabel4->text(), QStringLiteral("TTL In 0: low")) << "shown at the next poll";
    deliverTick(ui.PollTime);
    EXPECT_EQ(ui.DILabel4->text(), QStringLiteral("TTL In 0: HIGH"));
    EXPECT_EQ(ui.DILabel0->text(), QStringLiteral("Isolated In 0: low"));
}

// The state reply names the card the window shows, so that a front panel can show it too.
TEST_F(ChannelWindow, TheStateReplyNamesTheCardTheWindowShows) {
    ChannelClient panel(channelPath());
    EXPECT_TRUE(panel.ask(R"({"get": "state"})").at("shown_card").is_null()) << "no window yet";
    TMainForm &f = start();
    EXPECT_EQ(panel.ask(R"({"get": "state"})").at("shown_card"), 0);
    selectCard(f, 1);
    EXPECT_EQ(panel.ask(R"({"get": "state"})").at("shown_card"), 1);
    selectCard(f, 0);
    EXPECT_EQ(panel.ask(R"({"get": "state"})").at("shown_card"), 0);
}

struct StatusChange {
    const char *label;
    const char *message;
    QCheckBox *FormControls::*indicator;
    Qt::CheckState before;
    Qt::CheckState after;
};

void PrintTo(const StatusChange &change, std::ostream *out) {
    *out << change.label;
}

class ChannelStatus : public ChannelWindow, public ::testing::WithParamInterface<StatusChange> {};

TEST_P(ChannelStatus, ShowsAtTheNextReadStatus) {
    const StatusChange &c = GetParam();
    TMainForm &f = start();
    f.show();
    QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
    QCheckBox *indicator = ui.*c.indicator;
    ASSERT_EQ(indicator->checkState(), c.before);

    ChannelClient panel(channelPath());
    EXPECT_EQ(panel.ask(c.message), kChanged);
    EXPECT_EQ(indicator->checkState(), c.before) << "nothing shows before the next read";
    QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
    EXPECT_EQ(indicator->checkState(), c.after);
}

// "Power Overvoltage" shows the clear "no overvoltage" bit as checked.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelStatus,
    ::testing::Values(StatusChange{"FanOffClearsFanGood", R"({"card": 0, "set": {"fan": false}})",
                                   &FormControls::FanGoodCheck, Qt::Checked, Qt::Unchecked},
                      StatusChange{"TwelveVoltsAt13500ClearsTheOvervoltageBit",
                                   R"({"card": 0, "set": {"supply_12v": 13500}})",
                                   &FormControls::PowerOverVCheck, Qt::Unchecked, Qt::Checked}),
    [](const auto &param) { return std::string(param.param.label); });

} // namespace
