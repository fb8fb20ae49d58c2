// The front panel's reader of channel lines: a state reply is taken whole with every value the
// panel knows, and refused with its place and reason when one value is out of what a card can
// show; texts reach the screen with control and direction characters written out.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "panel/ChannelReader.h"

namespace {

// Builds one valid state reply as JSON, passes it to readChannelLine as bytes, and checks the kind
// and the fields of the line that comes back. The refusal cases for a card's values change one key
// of that reply, so the rest stays acceptable and the message must be about that key. Broken or
// unrelated lines are given as raw text instead. Check the kind before the fields: a refused line
// carries its reason in its text, which the failure messages print.
constexpr int kAllOutputs = (1 << TERVEX_OUTPUT_COUNT) - 1;

// The values mostly differ from one another and from zero, so a key read into the wrong field
// shows up. Keys that depend on each other must agree: completed_count is 40, no less than the two
// completed_actions listed.
QJsonObject virtualCard(int number) {
    QJsonArray pwm;
    // Duties run 0, 10, 20 and so on, and only channel 2 is running, so a shifted channel is
    // noticed: channel 4 must read back as 40.
    for (int i = 0; i < TERVEX_PWM_CHANNEL_COUNT; ++i) {
        pwm.append(QJsonObject{{"duty", 10 * i}, {"running", i == 2}});
    }
    return {{"card", number},
            {"kind", "virtual"},
            {"name", "Bench"},
            {"led", "amber"},
            {"watchdog", "growling"},
            {"time_left", 0.5},
            {"period_ms", 2000},
            {"reset_duration", 1.5},
            {"reset_held", false},
            {"pending_action", 3},
            {"completed_actions", QJsonArray{2, 5}},
            {"completed_count", 40},
            {"inputs", 0x15},
            {"outputs", kAllOutputs},
            {"pwm", pwm},
            {"tone", 2000},
            {"adc_enabled", true},
            {"analog", QJsonArray{36.5, 41, 12100, 3310, 720, 900}},
            {"temperature", 41.5},
            {"fan", true},
            {"irq", false}};
}

// Card 0 of another kind, card 1 virtual.
QJsonObject stateReply() {
    // Card 0 has nothing but its number and kind, so the reply is accepted only if the reader does
    // not ask a card of another kind for a virtual card's values.
    return {{"reply", "state"},
            {"t", 3.25},
            {"pid", 4242},
            {"cards", QJsonArray{QJsonObject{{"card", 0}, {"kind", "linux"}}, virtualCard(1)}}};
}

// The compact form has no line breaks, so the whole reply is a single line.
ChannelLine read(const QJsonObject &line) {
    return readChannelLine(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

// `reply` with card 1's `key` set to `value`.
QJsonObject withCardValue(const char *key, const QJsonValue &value) {
    // toArray and toObject return copies, so the changed card must be put back into the array and
    // the array back into the reply; without either step the change would be lost.
    QJsonObject reply = stateReply();
    QJsonArray cards = reply["cards"].toArray();
    QJsonObject card = cards[1].toObject();
    card[QLatin1String(key)] = value;
    cards[1] = card;
    reply["cards"] = cards;
    return reply;
}

TEST(PanelReader, TakesAStateReplyWithEveryValue) {
    const ChannelLine line = read(stateReply());
    ASSERT_EQ(line.kind, ChannelLine::Kind::State) << line.text.toStdString();
    EXPECT_EQ(line.state.seconds, 3.25);
    EXPECT_EQ(line.state.pid, 4242);
    // Must hold before the element is taken below. The position in this list is not the card
    // number: card 1 is at index 0.
    ASSERT_EQ(line.state.virtualCards.size(), 1u) << "the Linux card is left out";
    const VirtualCardState &card = line.state.virtualCards[0];
    EXPECT_EQ(card.card, 1);
    EXPECT_EQ(card.name, QStringLiteral("Bench"));
    EXPECT_EQ(card.led, QStringLiteral("amber"));
    EXPECT_EQ(card.watchdog, QStringLiteral("growling"));
    EXPECT_EQ(card.timeLeft, 0.5);
    EXPECT_EQ(card.periodMs, 2000);
    EXPECT_EQ(card.resetDuration, 1.5);
    EXPECT_EQ(card.pendingAction, 3u);
    EXPECT_EQ(card.completedActions, (std::vector<uint32_t>{2, 5}));
    EXPECT_EQ(card.completedCount, 40u);
    EXPECT_EQ(card.inputs, 0x15);
    EXPECT_EQ(card.outputs, kAllOutputs);
    EXPECT_EQ(card.pwm[4].duty, 40);
    EXPECT_TRUE(card.pwm[2].running);
    EXPECT_FALSE(card.pwm[1].running);
    EXPECT_EQ(card.tone, 2000u);
    EXPECT_EQ(card.analog[4], 720.0);
    EXPECT_EQ(card.temperature, 41.5);
    EXPECT_TRUE(card.fan);
    EXPECT_FALSE(card.pendingAction == std::nullopt);
    // The key is present but null, which reads as no pending action; leaving a key out is a
    // different matter, as the irq refusal shows.
    EXPECT_EQ(read(withCardValue("pending_action", QJsonValue::Null))
                  .state.virtualCards.at(0)
                  .pendingAction,
              std::nullopt);
    // The card the window shows: said, none yet (null), or not said by an older program.
    EXPECT_EQ(line.state.shownCard, std::nullopt);
    // Card 0 is accepted as the shown card although it is not virtual and so is absent from
    // virtualCards.
    for (const auto &[shown, expected] : {std::pair<QJsonValue, std::optional<int>>{1, 1},
                                          {0, 0},
                                          {QJsonValue::Null, std::nullopt}}) {
        QJsonObject reply = stateReply();
        reply["shown_card"] = shown;
        EXPECT_EQ(read(reply).state.shownCard, expected);
    }
    // With two cards listed, 2 is one past the last number and -1 is below the first; "1" is a
    // text, and is not converted to a number.
    for (const QJsonValue &wrong : {QJsonValue(2), QJsonValue(-1), QJsonValue("1")}) {
        QJsonObject reply = stateReply();
        reply["shown_card"] = wrong;
        const ChannelLine refused = read(reply);
        EXPECT_EQ(refused.kind, ChannelLine::Kind::Refused);
        EXPECT_TRUE(refused.text.startsWith(QStringLiteral("/shown_card: ")))
            << refused.text.toStdString();
    }
}

// The expected words may be any part of the message, and an Undefined value means that the key is
// to be taken out of the card.
struct Refusal {
    const char *key;
    QJsonValue value;
    const char *says;
};

// Several limits come from the reply itself. Two cards are listed, so a card number goes from 0 to
// 1, and 0 is already taken by the first card. Two completed actions are listed, so a
// completed_count of 1 is too low. Others are fixed: 257 characters is one over the limit for a
// name, 17 completed actions one over the limit of 16, and 32 one over the highest outputs value,
// 31.
TEST(PanelReader, RefusesAValueNoCardShowsWithItsPlace) {
    const Refusal cases[] = {
        {"led", "purple", "/cards/1/led: \"purple\" is not an LED colour"},
        {"led", QString(100000, QLatin1Char('x')),
         "/cards/1/led: \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... is not an LED colour"},
        {"watchdog", "asleep", "/cards/1/watchdog: \"asleep\" is not a watchdog state"},
        {"card", 2147483648.0, "/cards/1/card: 2147483648 is not a whole number from 0 to 1"},
        {"card", 0, "/cards/1/card: 0 is listed twice"},
        {"card", 1.5, "/cards/1/card: 1.5 is not a whole number from 0 to 1"},
        {"name", QString(257, QLatin1Char('n')), "is not a text of at most 256 characters"},
        {"outputs", 32, "/cards/1/outputs: 32 is not a whole number from 0 to 31"},
        {"inputs", -1, "/cards/1/inputs: -1 is not a whole number from 0 to 255"},
        {"period_ms", "2000", "/cards/1/period_ms: \"2000\" is not a whole number"},
        {"time_left", -0.5, "/cards/1/time_left: -0.5 is not a number from 0"},
        {"fan", 1, "/cards/1/fan: 1 is not true or false"},
        {"analog", QJsonArray{1, 2, 3}, "/cards/1/analog: [1,2,3] is not a list of 6"},
        {"analog", QJsonArray{1, 2, 3, 4, 5, "6"}, "/cards/1/analog: \"6\" is not a reading"},
        {"pwm", QJsonArray{1, 2, 3, 4, 5}, "/cards/1/pwm/0: 1 is not an object"},
        {"completed_actions", QJsonArray{-1}, "/cards/1/completed_actions: -1 is not an action"},
        {"completed_actions", QJsonArray{2, 7.1e91}, "7.1e+91 is not an action code"},
        {"completed_actions", QJsonArray{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4},
         "is not a list of at most 16"},
        {"completed_count", 1, "/cards/1/completed_count: 1 is not a whole number from 2 to"},
        {"irq", QJsonValue::Undefined, "/cards/1/irq: is missing"},
    };
    for (const Refusal &refusal : cases) {
        QJsonObject reply = withCardValue(refusal.key, refusal.value);
        // The missing-key case removes the key outright, then writes the card and the array back
        // as withCardValue does.
        if (refusal.value.isUndefined()) {
            QJsonArray cards = reply["cards"].toArray();
            QJsonObject card = cards[1].toObject();
            card.remove(QLatin1String(refusal.key));
            cards[1] = card;
            reply["cards"] = cards;
        }
        const ChannelLine line = read(reply);
        EXPECT_EQ(line.kind, ChannelLine::Kind::Refused) << refusal.key;
        EXPECT_TRUE(line.text.contains(QLatin1String(refusal.says)))
            << line.text.toStdString() << "\n  should say " << refusal.says;
        // This holds for the 100000-character LED colour too, because the message quotes only its
        // beginning.
        EXPECT_LE(line.text.size(), 200) << "a refusal fits a status line";
    }
}

// These lines fail at the top level, so their places start at the root: a lone slash stands for
// the whole line, as with the first case, which lacks its closing brace. The last three show that
// events and error lines have their values checked as well, not only state replies.
TEST(PanelReader, RefusesWhatIsNoReplyAtAll) {
    const std::pair<QByteArray, const char *> cases[] = {
        {R"({"reply": "state")", "/: is not JSON ("},
        {"[1, 2]", "/: is not a JSON object"},
        {R"({"reply":"state","t":1,"pid":0,"cards":[]})", "/pid: 0 is not a whole number"},
        {R"({"reply":"state","t":1,"pid":1,"cards":{}})", "/cards: {} is not a list"},
        {R"({"event":"led","card":0,"colour":"pink"})", R"(/colour: "pink" is not an LED)"},
        {R"({"event":"led","card":-1,"colour":"red"})", "/card: -1 is not a whole number"},
        {"{\"error\":7}", "/error: 7 is not a text"},
    };
    for (const auto &[text, says] : cases) {
        const ChannelLine line = readChannelLine(text);
        EXPECT_EQ(line.kind, ChannelLine::Kind::Refused) << text.toStdString();
        EXPECT_TRUE(line.text.contains(QLatin1String(says))) << line.text.toStdString();
    }
    // An LED event carries no list of cards to bound the number, so card 3 passes here, while a
    // state reply with two cards stops at 1. The colour arrives in the text field.
    const ChannelLine led = readChannelLine(R"({"event":"led","card":3,"colour":"cyan"})");
    EXPECT_EQ(led.kind, ChannelLine::Kind::Led);
    EXPECT_EQ(led.card, 3);
    EXPECT_EQ(led.text, QStringLiteral("cyan"));
    // A well-formed reply of a kind other than state is Other, not a refusal.
    EXPECT_EQ(readChannelLine("{\"reply\":\"changed\",\"card\":1}").kind, ChannelLine::Kind::Other);
}

TEST(PanelReader, TextsShowTheirHiddenCharactersWrittenOut) {
    const QString name = QStringLiteral("evil\u202Egnp.exe\u2066x\u200By\u0007z\u2028");
    const ChannelLine line = read(withCardValue("name", name));
    ASSERT_EQ(line.kind, ChannelLine::Kind::State) << line.text.toStdString();
    EXPECT_EQ(line.state.virtualCards.at(0).name.toStdString(),
              "evil\\u{202e}gnp.exe\\u{2066}x\\u{200b}y\\u{7}z\\u{2028}");
    // The text is 305 characters long, a direction character among them, so it has to be both
    // written out and cut.
    const ChannelLine error = readChannelLine(
        QJsonDocument(QJsonObject{{"error", QStringLiteral("bad \u202E") + QString(300, 'e')}})
            .toJson(QJsonDocument::Compact));
    ASSERT_EQ(error.kind, ChannelLine::Kind::Error);
    EXPECT_TRUE(error.text.startsWith(QStringLiteral("bad \\u{202e}eee")));
    EXPECT_TRUE(error.text.endsWith(QStringLiteral("...")));
    // The 12 leaves room for what is added: the direction character written out takes 8 characters
    // instead of 1 and the dots take 3, together 10 more.
    EXPECT_LE(error.text.size(), kMaxShownText + 12);
    // Letters of any script stay as they are.
    EXPECT_EQ(escapedText(QStringLiteral("Karte für Prüfstand, 試験")),
              QStringLiteral("Karte für Prüfstand, 試験"));
}

} // namespace
