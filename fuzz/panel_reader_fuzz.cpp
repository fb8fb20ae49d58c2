// Fuzz target of the front panel's reader of channel lines: no input may crash it, whatever it
// takes holds only values the panel can show (LED colours and watchdog states of the known sets,
// numbers in their ranges, card numbers once each), no text it passes on carries a control or
// direction character, and a refusal names its place and a reason.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include <QByteArrayView>
#include <QList>
#include <QString>

#include "channel_protocol.h"
#include "fuzz_rules.h"
#include "panel/ChannelReader.h"

namespace {

using fuzz_rules::broken;

// The length is counted in UTF-16 units, as QString does, while the characters are judged as whole
// code points.
void checkShown(const QString &text, qsizetype longest) {
    if (text.size() > longest) {
        // Only the first 80 units go into the report, so an overlong text does not flood it.
        broken("a text shown is bounded", text.left(80).toStdString());
    }
    // Through UCS-4 a surrogate pair is judged as the one character it encodes; walked as QChars,
    // both halves would fall under Other_Surrogate.
    for (const char32_t point : text.toUcs4()) {
        const auto category = QChar::category(point);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_Surrogate || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph) {
            broken("a text shown has no control or direction characters", text.toStdString());
        }
    }
}

// Returns at the first exact, case-sensitive match, so reaching the end means the word is in no
// entry. Size is deduced, which lets tables of different lengths share the check.
template <std::size_t Size>
void checkOneOf(const QString &word, const std::array<std::string_view, Size> &known,
                const char *rule) {
    for (const std::string_view one : known) {
        if (word == QLatin1String(one.data(), static_cast<qsizetype>(one.size()))) {
            return;
        }
    }
    broken(rule, word.toStdString());
}

// The upper limit is shared and the caller picks the lower one. The finite test has to be there
// for NaN, since NaN < low and NaN > 1e9 are both false and it would otherwise pass.
void checkReading(double value, double low) {
    if (!std::isfinite(value) || value < low || value > 1e9) {
        broken("a number taken is in range", std::to_string(value));
    }
}

// Checks one card of a State reply apart from its number, which the caller checks because
// uniqueness needs the whole list.
void checkCard(const VirtualCardState &card) {
    // An escape is at most 10 characters ("\u{10ffff}") for one character of the name.
    checkShown(card.name, kMaxShownText * 10);
    checkOneOf(card.led, tervex::kLedColours, "an LED colour is a known one");
    checkOneOf(card.watchdog, tervex::kWatchdogStates, "a watchdog state is a known one");
    checkReading(card.timeLeft, 0);
    checkReading(card.resetDuration, 0);
    checkReading(card.temperature, -1e9);
    for (const double reading : card.analog) {
        checkReading(reading, -1e9);
    }
    // Inputs must fit eight bits and outputs five: 0x1F is bits 0 to 4, so 31 passes and 32 is
    // refused.
    if (card.periodMs < 0 || card.inputs < 0 || card.inputs > 0xFF || card.outputs < 0 ||
        card.outputs > 0x1F) {
        broken("bits and periods are in range", std::to_string(card.outputs));
    }
    for (const PwmChannelState &channel : card.pwm) {
        if (channel.duty < 0 || channel.duty > 0xFF) {
            broken("a duty is a byte", std::to_string(channel.duty));
        }
    }
}

} // namespace

// A broken rule aborts the process, so returning 0 means the line kept the rules checked for its
// kind.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const ChannelLine line = readChannelLine(QByteArrayView(data, static_cast<qsizetype>(size)));
    switch (line.kind) {
    case ChannelLine::Kind::State: {
        if (line.state.virtualCards.size() > tervex::kChannelMaxCards) {
            broken("a reply lists no more cards than a program has",
                   std::to_string(line.state.virtualCards.size()));
        }
        // insert() reports false in its second member for a number already held: with cards 2, 5,
        // 2 the third one breaks the rule.
        std::set<int> numbers;
        for (const VirtualCardState &card : line.state.virtualCards) {
            if (card.card < 0 || !numbers.insert(card.card).second) {
                broken("card numbers are listed once each", std::to_string(card.card));
            }
            checkCard(card);
        }
        // A time of zero is accepted, but infinity needs the finite test because it is not below
        // zero.
        if (line.state.pid < 1 || !std::isfinite(line.state.seconds) || line.state.seconds < 0) {
            broken("the program's pid and time are in range", std::to_string(line.state.pid));
        }
        break;
    }
    case ChannelLine::Kind::Led:
        checkOneOf(line.text, tervex::kLedColours, "an LED colour is a known one");
        if (line.card < 0) {
            broken("a card number is not negative", std::to_string(line.card));
        }
        break;
    case ChannelLine::Kind::Error:
        checkShown(line.text, kMaxShownText * 10 + 3);
        break;
    case ChannelLine::Kind::Refused:
        checkShown(line.text, 400);
        fuzz_rules::checkRefusal(line.text.toStdString(), {});
        break;
    // No field is checked for this kind; the test is that the reader came back at all.
    case ChannelLine::Kind::Other:
        break;
    }
    return 0;
}
