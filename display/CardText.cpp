/*
 * Formats card values, times, names and error statuses for display, and reads a status back out of
 * an error text. callErrorText() and cardErrorEntry() write the two forms that statusOfErrorText()
 * recognises, so a change to their wording must be made in its pattern too. errorDetail() puts the
 * meaning from statusMeaning() on a second line below such a text. The functions keep no state
 * between calls apart from one compiled pattern.
 */
#include "display/CardText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include <QRegularExpression>

#include "tervex.h"

QString valueText(double value, const QLocale &locale) {
    // std::to_chars rounds like printf but ignores the C locale, which Qt sets to the user's.
    std::array<char, 400> digits{};
    // The largest double has 309 digits before the point; with sign, point and one decimal it fits
    // the 400 characters. 0.25 gives "0.2", then "0,2" in a locale with a decimal comma.
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                            std::chars_format::fixed, 1);
    QString text = error == std::errc() ? QString::fromLatin1(digits.data(), end - digits.data())
                                        : QString::number(value);
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

QString longTimeFormat(const QLocale &locale) {
    // Drop every unquoted 't' (the zone), the blanks before it and brackets left empty.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('t')) {
            // "h:mm:ss AP t" becomes "h:mm:ss AP". In "HH:mm:ss (t)" no blank precedes the t, so
            // "()" is left over for the last line to remove, along with the blank before it.
            while (!result.isEmpty() && result.back().isSpace()) {
                result.chop(1);
            }
            continue;
        }
        result += c;
    }
    return result.remove(QStringLiteral("()")).trimmed();
}

QString timeStamp(const QTime &time, const QLocale &locale) {
    // The locale writes the fields; the digits are Latin, as in every number the window shows.
    QString stamp;
    // Going by code points rather than UTF-16 units keeps digits beyond the basic plane whole, so
    // digitValue() can recognise them.
    for (const char32_t c : locale.toString(time, longTimeFormat(locale)).toUcs4()) {
        const int digit = QChar::digitValue(c);
        if (digit >= 0) {
            stamp += QChar(static_cast<char16_t>(u'0' + digit));
        } else {
            stamp += QString::fromUcs4(&c, 1);
        }
    }
    return stamp;
}

QString cardNameText(const char *buffer, int32_t length) {
    // The lower bound matters as much as the upper: fromUtf8() takes a negative size to mean "up
    // to the terminating zero" and would read on regardless of the buffer's length.
    const int32_t size = std::clamp<int32_t>(length, 0, TERVEX_NAME_BUFFER_SIZE);
    return QString::fromUtf8(buffer, size);
}

QString cardErrorEntry(uint32_t status, int32_t card) {
    return QStringLiteral("Error ") + QString::number(status) +
           QStringLiteral(" getting data: Card ") + QString::number(card);
}

QString callName(const char *call) {
    return QString::fromLatin1(call).remove(QLatin1Char('_'));
}

QString callErrorText(uint32_t status, const char *call) {
    return QStringLiteral("Error ") + QString::number(status) + QStringLiteral(" from ") +
           callName(call) + QLatin1Char('.');
}

QString statusMeaning(uint32_t status) {
    switch (status) {
    case TERVEX_OK:
        return QStringLiteral("success");
    case TERVEX_NO_SUCH_CARD:
        return QStringLiteral("no such card: the card number is outside the table");
    case TERVEX_NOT_RUNNING:
        return QStringLiteral("the watchdog is not running (a pet or stop while disarmed)");
    case TERVEX_NO_REQUEST_PENDING:
        return QStringLiteral("no event request is pending (an abort or a wait)");
    case TERVEX_REQUEST_PENDING:
        return QStringLiteral("an event request is pending already");
    case TERVEX_BAD_ARGUMENT:
        return QStringLiteral(
            "a bad argument: a null pointer, a channel or action out of range, a bad length");
    case TERVEX_ADC_DISABLED:
        return QStringLiteral("the analog inputs are disabled");
    case TERVEX_NO_EVENT:
        return QStringLiteral("no watchdog event has occurred yet");
    default:
        break;
    }
    // The kernel's errno values run from 1 to 4095.
    constexpr uint32_t kLastErrno = 4095;
    // The base itself is left out, as it would be errno 0, no error. Base + 16 gives 16, "EBUSY:
    // Device or resource busy".
    if (status > TERVEX_KERNEL_ERROR_BASE && status <= TERVEX_KERNEL_ERROR(kLastErrno)) {
        const int error = static_cast<int>(status - TERVEX_KERNEL_ERROR_BASE);
        // The C library's own English texts: strerror() would follow the user's locale, and the
        // name is what the kernel's documentation and a search find.
        const char *name = strerrorname_np(error);
        const char *text = strerrordesc_np(error);
        // Both functions return null for a number the C library does not know; such a number is
        // then shown bare.
        if (name && text) {
            return QString::fromLatin1(name) + QStringLiteral(": ") + QString::fromLatin1(text);
        }
        return QStringLiteral("kernel error ") + QString::number(error) +
               QStringLiteral(", which has no name here");
    }
    return QStringLiteral("not a status the card library documents");
}

QString errorDetail(const QString &errorText, uint32_t status) {
    QString meaning = statusMeaning(status);
    if (!meaning.isEmpty()) {
        // Only the first letter changes: "no such card" becomes "No such card", while errno names
        // are in capitals already.
        meaning[0] = meaning[0].toUpper();
    }
    return errorText + QLatin1Char('\n') + meaning;
}

std::optional<uint32_t> statusOfErrorText(QStringView text) {
    // Anchored at the start only, so a text with errorDetail()'s second line matches as well.
    // "\w+" suffices for the call because callName() has removed the underscores, and the card
    // number may be negative.
    static const QRegularExpression error(
        QStringLiteral("^Error (\\d{1,10}) (?:from \\w+\\.|getting data: Card -?\\d+)"));
    const QRegularExpressionMatch match = error.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong status = match.capturedView(1).toULongLong(&ok);
    // Ten digits can exceed 32 bits: 4294967295 is accepted, 4294967296 yields nothing instead of
    // wrapping to 0.
    if (!ok || status > UINT32_MAX) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(status);
}
