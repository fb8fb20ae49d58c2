#include "display/CardText.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "tervex.h"

QString valueText(double value, const QLocale &locale) {
    // std::to_chars rounds like printf but ignores the C locale, which Qt sets to the user's.
    std::array<char, 400> digits{};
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
    const int32_t size = std::clamp<int32_t>(length, 0, TERVEX_NAME_BUFFER_SIZE);
    return QString::fromUtf8(buffer, size);
}

QString cardErrorEntry(uint32_t status, int32_t card) {
    return QStringLiteral("Error ") + QString::number(status) +
           QStringLiteral(" getting data: Card ") + QString::number(card);
}

QString callErrorText(uint32_t status, const char *call) {
    return QStringLiteral("Error ") + QString::number(status) + QStringLiteral(" from ") +
           QString::fromLatin1(call) + QLatin1Char('.');
}
