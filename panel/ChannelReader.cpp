/*
 * Turns one line of channel text into a ChannelLine. readChannelLine parses the JSON and picks a
 * reader by the members it finds: an event, a state reply or an error. The state and event readers
 * take their values through Fields objects, which write to one problem string that the reader owns
 * and that nested cards and PWM channels share. The first refusal fills that string. Reading may
 * go on after it with fallback values, so the reader checks the string at its end and returns a
 * refused line in place of the half-filled one.
 */
#include "panel/ChannelReader.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include "channel_protocol.h"
#include "panel/SensedKeys.h"

namespace {

template <std::size_t Size> QSet<QString> wordsOf(const std::array<std::string_view, Size> &words) {
    QSet<QString> set;
    for (const std::string_view word : words) {
        // The size is passed along because a string_view need not end in a null character.
        set.insert(QString::fromLatin1(word.data(), static_cast<qsizetype>(word.size())));
    }
    return set;
}

const QSet<QString> kLedColours = wordsOf(tervex::kLedColours);
const QSet<QString> kWatchdogStates = wordsOf(tervex::kWatchdogStates);

// Readings, times and the temperature beyond this are not a card's.
constexpr double kLargestReading = 1e9;
// A count beyond this is not exact in a JSON number.
constexpr qint64 kLargestCount = qint64{1} << 53;
// A reply lists at most the cards a program's table holds.
constexpr auto kMaxCards = static_cast<qsizetype>(tervex::kChannelMaxCards);

// A value as it is quoted in a refusal: short, and safe to show.
QString quoted(const QJsonValue &value) {
    // A JSON document has an array or object at its top, so any other value is wrapped in an array
    // and loses the brackets again: 12 is written as [12], then chopped to [12 and at last to 12.
    QString text = value.isString() ? QLatin1Char('"') + value.toString() + QLatin1Char('"')
                                    : QString::fromUtf8(QJsonDocument(QJsonArray{value})
                                                            .toJson(QJsonDocument::Compact)
                                                            .chopped(1)
                                                            .mid(1));
    // Cut before escaping, so that no escape is split: 50 characters become 37 and three dots, 40
    // in all, which escapes may then lengthen.
    if (text.size() > 40) {
        text = text.left(37) + QStringLiteral("...");
    }
    return escapedText(text);
}

// Reads the members of one object; the first value out of rule stops it with its place.
class Fields {
public:
    // Holds a reference to the caller's problem string, which must outlive this object. A problem
    // that is already in it makes ok() false here too.
    Fields(QJsonObject read, QString at, QString &firstProblem)
        : object_(std::move(read)), place_(std::move(at)), problem_(firstProblem) {}

    bool ok() const { return problem_.isEmpty(); }

    QJsonValue value(const char *key) const { return object_.value(QLatin1String(key)); }

    // An integer from `low` to `high`.
    qint64 integer(const char *key, qint64 low, qint64 high) {
        const QJsonValue found = value(key);
        const double number = found.toDouble(std::numeric_limits<double>::quiet_NaN());
        // 2.5 differs from its floor and is refused, while 3.0 passes as 3. The range is checked
        // before the cast below, because casting a double that qint64 cannot hold is undefined.
        // With `high` below `low`, no number passes.
        if (!found.isDouble() || number != std::floor(number) ||
            number < static_cast<double>(low) || number > static_cast<double>(high)) {
            refuse(key, found,
                   QStringLiteral("is not a whole number from %1 to %2").arg(low).arg(high));
            return low;
        }
        return static_cast<qint64>(number);
    }

    double number(const char *key, double low) {
        const QJsonValue found = value(key);
        const double number = found.toDouble(std::numeric_limits<double>::quiet_NaN());
        // The test asks whether the number is inside the range, so that a NaN fails it too.
        if (!found.isDouble() || !(number >= low && number <= kLargestReading)) {
            refuse(key, found,
                   QStringLiteral("is not a number from %1 to %2").arg(low).arg(kLargestReading));
            return 0;
        }
        return number;
    }

    bool flag(const char *key) {
        const QJsonValue found = value(key);
        if (!found.isBool()) {
            refuse(key, found, QStringLiteral("is not true or false"));
        }
        return found.toBool();
    }

    // One of `known`.
    QString word(const char *key, const QSet<QString> &known, const QString &what) {
        const QJsonValue found = value(key);
        if (!found.isString() || !known.contains(found.toString())) {
            refuse(key, found, QStringLiteral("is not ") + what);
            return {};
        }
        return found.toString();
    }

    QString text(const char *key) {
        const QJsonValue found = value(key);
        // The limit counts UTF-16 units before escaping. The returned text can be longer: one
        // U+202E grows to the eight characters of its escape.
        if (!found.isString() || found.toString().size() > kMaxShownText) {
            refuse(key, found,
                   QStringLiteral("is not a text of at most %1 characters").arg(kMaxShownText));
            return {};
        }
        return escapedText(found.toString());
    }

    // An array of exactly `size` items, or of at most `-size`.
    QJsonArray array(const char *key, qsizetype size) {
        const QJsonValue found = value(key);
        QJsonArray items = found.toArray();
        // The sign of `size` picks the rule: 8 takes exactly eight items, -8 takes none to eight.
        // A value that is not an array gives an empty list, which would fit an upper limit, so the
        // type is tested as well.
        const bool fits = size >= 0 ? items.size() == size : items.size() <= -size;
        if (!found.isArray() || !fits) {
            refuse(key, found,
                   size >= 0 ? QStringLiteral("is not a list of %1").arg(size)
                             : QStringLiteral("is not a list of at most %1").arg(-size));
            return {};
        }
        return items;
    }

    QString placeOf(const char *key) const {
        // At the top of the line the place is empty, so member x is /x; in item 2 of list a it is
        // /a/2/x.
        return place_ + QLatin1Char('/') + QLatin1String(key);
    }

    void refuse(const char *key, const QJsonValue &found, const QString &why) {
        // Only the first refusal is kept. Later ones may merely follow from a fallback value
        // returned after it.
        if (problem_.isEmpty()) {
            problem_ = placeOf(key) + QStringLiteral(": ") +
                       (found.isUndefined() ? QStringLiteral("is missing")
                                            : quoted(found) + QLatin1Char(' ') + why);
        }
    }

private:
    QJsonObject object_;
    QString place_;
    QString &problem_;
};

// Each item of `items` (at `place`) as a Fields of its own.
template <typename Read>
void eachObject(const QJsonArray &items, const QString &place, QString &problem, Read read) {
    // `read` reports through the same problem string, so a refusal inside one item ends the loop
    // before the next.
    for (qsizetype i = 0; i < items.size() && problem.isEmpty(); ++i) {
        const QString itemPlace = place + QLatin1Char('/') + QString::number(i);
        if (!items.at(i).isObject()) {
            problem = itemPlace + QStringLiteral(": ") + quoted(items.at(i)) +
                      QStringLiteral(" is not an object");
            return;
        }
        Fields fields(items.at(i).toObject(), itemPlace, problem);
        read(fields, i);
    }
}

// `problem` must be the string that `in` writes to, since the PWM channels are read into it
// directly. After a refusal the result is only partly valid; readState then discards the whole
// line.
VirtualCardState readVirtualCard(Fields &in, int card, QString &problem) {
    VirtualCardState state;
    state.card = card;
    state.name = in.text(tervex::kKeyName);
    state.led = in.word(tervex::kKeyLed, kLedColours, QStringLiteral("an LED colour"));
    state.watchdog =
        in.word(tervex::kKeyWatchdog, kWatchdogStates, QStringLiteral("a watchdog state"));
    state.timeLeft = in.number(tervex::kKeyTimeLeft, 0);
    state.periodMs = static_cast<int>(in.integer(tervex::kKeyPeriodMs, 0, INT32_MAX));
    state.resetDuration = in.number(tervex::kKeyResetDuration, 0);
    state.resetHeld = in.flag(tervex::kKeyResetHeld);
    // Null means that no action is pending. A missing member is undefined rather than null, so it
    // goes on to integer() and is refused as missing.
    if (!in.value(tervex::kKeyPendingAction).isNull()) {
        state.pendingAction =
            static_cast<uint32_t>(in.integer(tervex::kKeyPendingAction, 0, UINT32_MAX));
    }
    // The number of codes read here is also the lowest completed count accepted below: three codes
    // with a count of 2 are refused.
    const QJsonArray completed = in.array(tervex::kKeyCompletedActions,
                                          -static_cast<qsizetype>(tervex::kChannelCompletedShown));
    for (qsizetype i = 0; i < completed.size() && in.ok(); ++i) {
        // The fallback of -1 and the checks below keep the cast to uint32_t in range; a fraction,
        // a negative or a larger number is refused.
        const double code = completed.at(i).toDouble(-1);
        if (!completed.at(i).isDouble() || code != std::floor(code) || code < 0 ||
            code > UINT32_MAX) {
            in.refuse(tervex::kKeyCompletedActions, completed.at(i),
                      QStringLiteral("is not an action code"));
        } else {
            state.completedActions.push_back(static_cast<uint32_t>(code));
        }
    }
    // The list holds the latest of them all.
    state.completedCount = static_cast<uint64_t>(
        in.integer(tervex::kKeyCompletedCount, static_cast<qint64>(state.completedActions.size()),
                   kLargestCount));
    state.inputs = static_cast<int>(in.integer(sensedKey(tervex_sim::SensedInputs), 0, 0xFF));
    // One bit for each output: four outputs would allow 0 to 15.
    state.outputs =
        static_cast<int>(in.integer(tervex::kKeyOutputs, 0, (1 << TERVEX_OUTPUT_COUNT) - 1));
    state.tone = static_cast<uint32_t>(in.integer(tervex::kKeyTone, 0, UINT32_MAX));
    state.adcEnabled = in.flag(tervex::kKeyAdcEnabled);
    const QJsonArray analog =
        in.array(tervex::kKeyAnalog, static_cast<qsizetype>(state.analog.size()));
    // The list was taken only at the array's exact size, so `i` stays inside state.analog. A
    // refused list is empty and skips the loop.
    for (qsizetype i = 0; i < analog.size() && in.ok(); ++i) {
        const double reading = analog.at(i).toDouble(std::numeric_limits<double>::quiet_NaN());
        if (!analog.at(i).isDouble() || !(std::abs(reading) <= kLargestReading)) {
            in.refuse(tervex::kKeyAnalog, analog.at(i), QStringLiteral("is not a reading"));
        }
        state.analog[static_cast<std::size_t>(i)] = reading;
    }
    state.temperature = in.number(sensedKey(tervex_sim::SensedTemperature), -kLargestReading);
    state.fan = in.flag(sensedKey(tervex_sim::SensedFan));
    state.irq = in.flag(tervex::kKeyIrq);
    const QJsonArray pwm = in.array(tervex::kKeyPwm, static_cast<qsizetype>(state.pwm.size()));
    // As with the analog readings, the exact size keeps `i` within state.pwm.
    eachObject(pwm, in.placeOf(tervex::kKeyPwm), problem, [&](Fields &channel, qsizetype i) {
        auto &shown = state.pwm[static_cast<std::size_t>(i)];
        shown.duty = static_cast<int>(channel.integer(tervex::kKeyDuty, 0, 0xFF));
        shown.running = channel.flag(tervex::kKeyRunning);
    });
    return state;
}

ChannelLine refused(const QString &why) {
    ChannelLine line;
    line.kind = ChannelLine::Kind::Refused;
    line.text = why;
    return line;
}

ChannelLine readState(const QJsonObject &object) {
    QString problem;
    Fields reply(object, QString(), problem);
    ChannelLine line;
    line.kind = ChannelLine::Kind::State;
    line.state.seconds = reply.number(tervex::kKeyTime, 0);
    line.state.pid = reply.integer(tervex::kKeyPid, 1, INT32_MAX);
    // Negative, so an upper limit: a program with no cards is accepted.
    const QJsonArray cards = reply.array(tervex::kKeyCards, -kMaxCards);
    QSet<qint64> numbers;
    eachObject(cards, QStringLiteral("/") + QLatin1String(tervex::kKeyCards), problem,
               [&](Fields &card, qsizetype) {
                   // A card's number is its place in the program's table, which this list holds
                   // whole.
                   const qint64 number = card.integer(tervex::kKeyCard, 0, cards.size() - 1);
                   // Numbers below the list's size and without repeats leave no gaps: three cards
                   // must be 0, 1 and 2, in any order. Cards of other kinds are checked too,
                   // though they are not kept.
                   if (card.ok() && numbers.contains(number)) {
                       card.refuse(tervex::kKeyCard, card.value(tervex::kKeyCard),
                                   QStringLiteral("is listed twice"));
                   }
                   numbers.insert(number);
                   const QJsonValue kind = card.value(tervex::kKeyKind);
                   if (!kind.isString()) {
                       card.refuse(tervex::kKeyKind, kind, QStringLiteral("is not a kind of card"));
                   } else if (kind.toString() == QLatin1String(tervex::kKindVirtual) && card.ok()) {
                       line.state.virtualCards.push_back(
                           readVirtualCard(card, static_cast<int>(number), problem));
                   }
               });
    // A program without it, or whose window shows no card yet, says none.
    if (const QJsonValue shown = reply.value(tervex::kKeyShownCard);
        !shown.isUndefined() && !shown.isNull()) {
        // With an empty card list the upper limit is -1, so any number is refused. The card shown
        // may be of another kind and so be absent from virtualCards.
        line.state.shownCard =
            static_cast<int>(reply.integer(tervex::kKeyShownCard, 0, cards.size() - 1));
    }
    return problem.isEmpty() ? line : refused(problem);
}

ChannelLine readEvent(const QJsonObject &object) {
    // Other events are passed over as Kind::Other before their members are looked at, so they are
    // not refused for lacking a card or colour.
    if (object.value(QLatin1String(tervex::kKeyEvent)) != QLatin1String(tervex::kEventLed)) {
        return {};
    }
    QString problem;
    Fields event(object, QString(), problem);
    ChannelLine line;
    line.kind = ChannelLine::Kind::Led;
    // An event has no card list to check against, so the number may be one that no state reply has
    // listed.
    line.card = static_cast<int>(event.integer(tervex::kKeyCard, 0, INT32_MAX));
    line.text = event.word(tervex::kKeyColour, kLedColours, QStringLiteral("an LED colour"));
    return problem.isEmpty() ? line : refused(problem);
}

} // namespace

ChannelLine readChannelLine(QByteArrayView text) {
    QJsonParseError parsing{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &parsing);
    // Both a failed parse and valid JSON of another shape, such as [1], end up here; the parser's
    // error tells them apart.
    if (!document.isObject()) {
        return refused(parsing.error != QJsonParseError::NoError
                           ? QStringLiteral("/: is not JSON (%1 at byte %2)")
                                 .arg(parsing.errorString())
                                 .arg(parsing.offset)
                           : QStringLiteral("/: is not a JSON object"));
    }
    const QJsonObject object = document.object();
    // The order decides for a line with several of these members: an event comes before a state
    // reply, and a state reply before an error.
    if (object.contains(QLatin1String(tervex::kKeyEvent))) {
        return readEvent(object);
    }
    if (object.value(QLatin1String(tervex::kKeyReply)) == QLatin1String(tervex::kReplyState)) {
        return readState(object);
    }
    if (object.contains(QLatin1String(tervex::kKeyError))) {
        const QJsonValue error = object.value(QLatin1String(tervex::kKeyError));
        if (!error.isString()) {
            return refused(QStringLiteral("/error: ") + quoted(error) +
                           QStringLiteral(" is not a text"));
        }
        // The program's own words, cut to what a status line shows.
        ChannelLine line;
        line.kind = ChannelLine::Kind::Error;
        const QString words = error.toString();
        // Cut before escaping, so that no escape is split; text() refuses an overlong text
        // instead.
        line.text = escapedText(words.size() > kMaxShownText
                                    ? words.left(kMaxShownText) + QStringLiteral("...")
                                    : words);
        return line;
    }
    // A JSON object with none of these members is not a refusal: it returns as Kind::Other.
    return {};
}

QString escapedText(const QString &text) {
    QString shown;
    shown.reserve(text.size());
    // Goes by code points, not UTF-16 units: the two halves of a character above U+FFFF would each
    // count as a surrogate and be escaped.
    for (const char32_t point : text.toUcs4()) {
        const auto category = QChar::category(point);
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format ||
                            category == QChar::Other_Surrogate ||
                            category == QChar::Separator_Line ||
                            category == QChar::Separator_Paragraph;
        if (hidden) {
            shown += QStringLiteral("\\u{%1}").arg(static_cast<uint>(point), 0, 16);
        } else {
            shown += QString::fromUcs4(&point, 1);
        }
    }
    return shown;
}
