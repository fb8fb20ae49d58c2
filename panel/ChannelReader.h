// The front panel's reader of the lines a program's live channel sends: a state reply, an LED
// event or an error line, each taken only with values the panel knows how to show (LED colours
// of the known set, card numbers of the reply's own list, numbers in range, texts of bounded
// length with control and direction characters written out as escapes). Anything else is
// refused with the place and the reason, so that the panel can say what it did not show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArrayView>
#include <QString>

#include "tervex.h"

struct PwmChannelState {
    int duty = 0;
    bool running = false;
};

struct VirtualCardState {
    int card = 0;
    QString name;
    QString led;      // green, cyan, amber or red
    QString watchdog; // idle, running, growling or barked
    double timeLeft = 0;
    int periodMs = 0;
    double resetDuration = 0;
    bool resetHeld = false;
    std::optional<uint32_t> pendingAction;
    std::vector<uint32_t> completedActions; // the latest completed requests, oldest first
    uint64_t completedCount = 0;            // every completed request
    int inputs = 0;                         // the levels at the card's input connector, bits 0 to 7
    int outputs = 0;                        // bits 0 to TERVEX_OUTPUT_COUNT - 1
    std::array<PwmChannelState, TERVEX_PWM_CHANNEL_COUNT> pwm{};
    uint32_t tone = 0;
    bool adcEnabled = false;
    std::array<double, TERVEX_ANALOG_COUNT> analog{};
    double temperature = 0;
    bool fan = false;
    bool irq = false;
};

struct StateReply {
    double seconds = 0; // the program's time
    qint64 pid = 0;
    std::optional<int> shownCard; // the card the program's window shows, when it says one
    std::vector<VirtualCardState> virtualCards; // cards of other kinds are left out
};

struct ChannelLine {
    enum class Kind {
        State,   // state holds the reply
        Led,     // card and text (the colour) hold the event
        Error,   // text holds the program's error, made safe to show
        Other,   // a line the panel has no use for (a change's reply, other events)
        Refused, // text says where and why
    };
    Kind kind = Kind::Other;
    StateReply state;
    int card = 0;
    QString text;
};

// The longest card name shown (longer ones are refused) or error text (longer ones are cut).
inline constexpr qsizetype kMaxShownText = 256;

// One line (without its line break).
ChannelLine readChannelLine(QByteArrayView text);

// `text` with control, format (direction marks and overrides, zero-width characters) and
// separator characters written as "\u{202e}", so that it shows as it is and reorders nothing.
QString escapedText(const QString &text);
