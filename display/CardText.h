// Texts the window builds from card values: numbers, time stamps, names and error entries.
#pragma once

#include <cstdint>
#include <optional>

#include <QLocale>
#include <QString>
#include <QTime>

// `value` with one digit after the locale's decimal separator and no group separator,
// rounded as printf's "%.1f" rounds.
QString valueText(double value, const QLocale &locale = QLocale());

// The locale's long time format less its time-zone field: hours, minutes and seconds.
QString longTimeFormat(const QLocale &locale = QLocale());

// `time` (by default the current local time) in longTimeFormat(), with Latin digits like every
// other number the window shows, whatever digits the locale writes.
QString timeStamp(const QTime &time = QTime::currentTime(), const QLocale &locale = QLocale());

// The card name from QueryCardName's buffer: at most the buffer's 256 bytes, none for a
// negative length; bytes that are not valid UTF-8 become replacement characters.
QString cardNameText(const char *buffer, int32_t length);

// "Error <status> getting data: Card <card>".
QString cardErrorEntry(uint32_t status, int32_t card);

// How the window names a card library call: without the underscores of its C name,
// "WDG_ReadStatus" and "WDGReadStatus" both give "WDGReadStatus".
QString callName(const char *call);

// "Error <status> from <call>.": how the window shows a card library call that failed, the call
// named by callName(): "... from WDGReadStatus.".
QString callErrorText(uint32_t status, const char *call);

// What `status` means: the card library's own codes as its documentation words them ("no such
// card: the card number is outside the table"), a Linux card's kernel error by its errno name
// and text ("EBUSY: Device or resource busy"), and a plain "not a status" for any other.
QString statusMeaning(uint32_t status);

// `errorText` (one of the texts above) and, on a line of its own, what `status` means: the
// tooltip and accessible description of wherever the error text stands.
QString errorDetail(const QString &errorText, uint32_t status);

// The status in a text the window wrote for an error ("Error 1095 from DOSetPWM.", "Error 7
// getting data: Card 1"), or nothing for any other text.
std::optional<uint32_t> statusOfErrorText(QStringView text);
