// Texts built from card values: numbers, time stamps, names, error entries.
#include <array>
#include <clocale>
#include <limits>

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "display/CardText.h"
#include "tests/fixtures/SharedState.h"

namespace {

using ValueText = SharedStateTest;
using TimeStamp = SharedStateTest;
using CardNameText = SharedStateTest;
using CardErrorEntry = SharedStateTest;
using LatinDigits = SharedStateTest;

// Checks the texts made from card values by comparing them whole with expected strings. Readings
// and time stamps take their locale as an argument, so each test names its own locales and needs
// nothing from the user's settings. Status codes are followed both ways: into an error text and
// its meaning, and from a written error text back to the number. The suites are aliases of one
// fixture. Two tests switch the C library's locale, which the whole process shares, and set it
// back before they end.
struct ValueCase {
    double value;
    const char *english;
    const char *german;
};

TEST_F(ValueText, OneDecimalLocaleSeparatorNoGrouping) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    const ValueCase cases[] = {
        {12000.0, "12000.0", "12000,0"},
        {-460.0, "-460.0", "-460,0"},
        {0.0, "0.0", "0,0"},
        {-1.0, "-1.0", "-1,0"},
        {3.349, "3.3", "3,3"},
        {0.25, "0.2", "0,2"}, // rounds as printf does, not as QLocale does
        {0.35, "0.3", "0,3"}, // 0.35 is slightly below .35 in binary
        {1234567.96, "1234568.0", "1234568,0"},
        {std::numeric_limits<double>::quiet_NaN(), "nan", "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
    };
    for (const ValueCase &c : cases) {
        EXPECT_EQ(valueText(c.value, english), QString::fromLatin1(c.english)) << c.value;
        EXPECT_EQ(valueText(c.value, german), QString::fromLatin1(c.german)) << c.value;
    }
}

TEST_F(ValueText, HugeValuesAreWrittenInFull) {
    // The double nearest 1e308 is not exactly that power of ten, so only the leading digits, the
    // length and the ending are compared.
    const QString text = valueText(1e308, QLocale::c());
    EXPECT_EQ(text.size(), 311); // 309 digits, the point and one decimal
    EXPECT_TRUE(text.startsWith(QStringLiteral("1000000000")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(".0")));
}

TEST_F(ValueText, IgnoresTheCLibraryLocale) {
    // Qt runs the C library in the user's locale; the text must follow QLocale alone.
    const char *previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // A null result means the locale could not be selected and the old one still applies; going on
    // would pass without testing a decimal comma.
    if (!previous) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    EXPECT_EQ(valueText(1.5, QLocale::c()), QStringLiteral("1.5"));
    // The setting outlives the test, so it is put back here. The check above is an EXPECT, which
    // lets a failure still reach this line.
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(TimeStamp, LongFormatWithoutTimeZone) {
    // An afternoon hour tells 12-hour from 24-hour formats (2 or 14), and the one-digit minute and
    // second show whether zeros are padded.
    const QTime time(14, 5, 9);
    const struct {
        QLocale locale;
        const char *format;
        // Null where only the format is compared; the Persian stamp is checked in the test on
        // Latin digits.
        const char *stamp;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "h:mm:ss AP", "2:05:09 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "HH:mm:ss", "14:05:09"},
        {QLocale(QLocale::French, QLocale::Canada), "HH 'h' mm 'min' ss 's'", "14 h 05 min 09 s"},
        {QLocale(QLocale::Chinese, QLocale::China), "HH:mm:ss", "14:05:09"},
        {QLocale(QLocale::Persian, QLocale::Iran), "H:mm:ss", nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(longTimeFormat(c.locale), QString::fromUtf8(c.format)) << c.format;
        if (c.stamp) {
            EXPECT_EQ(timeStamp(time, c.locale), QString::fromUtf8(c.stamp)) << c.format;
        }
    }
}

// Locales that write their own digits: readings and time stamps both use Latin digits there,
// with the locale's own fields and decimal separator.
TEST_F(LatinDigits, InReadingsAndTimeStampsAlike) {
    const struct {
        QLocale locale;
        const char *stamp;
        const char *value;
    } cases[] = {
        {QLocale(QLocale::Arabic, QLocale::Egypt), "2:05:09 \u0645", "-12\u066B2"},
        {QLocale(QLocale::Persian, QLocale::Iran), "14:05:09", "-12\u066B2"},
        {QLocale(QLocale::Bangla, QLocale::Bangladesh), "2:05:09 PM", "-12.2"},
        {QLocale(QLocale::Marathi, QLocale::India), "2:05:09 PM", "-12.2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(timeStamp(QTime(14, 5, 9), c.locale).toStdString(), c.stamp);
        // -12.25 is exact in binary and so a true tie; it goes to the even digit, giving 12.2 and
        // not 12.3.
        EXPECT_EQ(valueText(-12.25, c.locale).toStdString(), c.value);
    }
}

TEST_F(CardNameText, TakesAtMostTheBufferAndNeverANegativeLength) {
    std::array<char, 256> buffer{};
    // With no zero byte anywhere, only the length argument and the 256 limit can end the text.
    buffer.fill('n');
    // QString compares null and empty as equal, so either result passes.
    EXPECT_EQ(cardNameText(buffer.data(), -5), QString());
    EXPECT_EQ(cardNameText(buffer.data(), 0), QString());
    EXPECT_EQ(cardNameText(buffer.data(), 3), QStringLiteral("nnn"));
    EXPECT_EQ(cardNameText(buffer.data(), 256).size(), 256);
    EXPECT_EQ(cardNameText(buffer.data(), 257).size(), 256);
    EXPECT_EQ(cardNameText(buffer.data(), 100000).size(), 256);
}

TEST_F(CardNameText, InvalidBytesBecomeReplacementCharacters) {
    // 0xff can never occur in UTF-8, while 0xc3 0xa9 is one character: seven bytes become six
    // characters. The array has no terminator, so the length passed must not exceed 7.
    const char name[] = {'C', 'a', 'r', 'd', '\xff', '\xc3', '\xa9'};
    EXPECT_EQ(cardNameText(name, 7), QStringLiteral("Card\uFFFD\u00E9"));
}

TEST_F(CardErrorEntry, StatusUnsignedCardSigned) {
    EXPECT_EQ(cardErrorEntry(7, 1), QStringLiteral("Error 7 getting data: Card 1"));
    // The largest 32-bit status would read -1 if it were formatted as signed.
    EXPECT_EQ(cardErrorEntry(0xFFFFFFFFu, 12),
              QStringLiteral("Error 4294967295 getting data: Card 12"));
}

using StatusMeaning = SharedStateTest;

TEST_F(StatusMeaning, NamesTheLibrarysCodesAndTheKernelsErrors) {
    const struct {
        // From 1001 to 5095 a status is 1000 plus an errno value: 1016 gives 16, EBUSY. 1000
        // itself would be errno 0, so it is no kernel error.
        uint32_t status;
        const char *meaning;
    } cases[] = {
        {1, "no such card: the card number is outside the table"},
        {6, "the analog inputs are disabled"},
        {7, "no watchdog event has occurred yet"},
        {1016, "EBUSY: Device or resource busy"},
        {1019, "ENODEV: No such device"},
        {1095, "EOPNOTSUPP: Operation not supported"},
        {1001, "EPERM: Operation not permitted"},
        // Past the errno values the C library names, still in the kernel's space.
        {1000 + 4095, "kernel error 4095, which has no name here"},
        // Neither the library's codes nor the kernel's: as a card file's fault rule gives it.
        {8, "not a status the card library documents"},
        {1000, "not a status the card library documents"},
        {1000 + 4096, "not a status the card library documents"},
        {4294967295u, "not a status the card library documents"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(statusMeaning(c.status).toStdString(), c.meaning) << c.status;
    }
    // The C library's English texts, whatever language the user's locale speaks.
    const char *previous = std::setlocale(LC_MESSAGES, "de_DE.UTF-8");
    // Needs no skip when the German locale is absent: the English text is expected under any
    // locale, and the switch only makes the check stricter.
    EXPECT_EQ(statusMeaning(1013).toStdString(), "EACCES: Permission denied");
    if (previous) {
        std::setlocale(LC_MESSAGES, "C");
    }
}

TEST_F(StatusMeaning, FollowsTheErrorTextOnALineOfItsOwn) {
    // The status is passed beside the text, and its meaning goes after a line break. A library
    // meaning starts with a capital here, though statusMeaning gives those in the table above in
    // lower case.
    EXPECT_EQ(errorDetail(callErrorText(1019, "WDGReadStatus"), 1019),
              QStringLiteral("Error 1019 from WDGReadStatus.\nENODEV: No such device"));
    EXPECT_EQ(errorDetail(cardErrorEntry(5, 2), 5),
              QStringLiteral("Error 5 getting data: Card 2\nA bad argument: a null pointer, a "
                             "channel or action out of range, a bad length"));
}

TEST_F(StatusMeaning, IsFoundFromTheErrorTextsTheWindowWrites) {
    EXPECT_EQ(statusOfErrorText(callErrorText(1095, "DOSetPWM")), 1095u);
    EXPECT_EQ(statusOfErrorText(callErrorText(4294967295u, "TERVEXGenericVendorWrite")),
              4294967295u);
    // The negative card number must not be taken for the status.
    EXPECT_EQ(statusOfErrorText(cardErrorEntry(7, -1)), 7u);
    // Near misses that must give no status: one above the 32-bit maximum, a text cut off after
    // "from", a word for the number, another message, a leading space, and nothing at all.
    for (const char *other : {"Error 4294967296 from DOSetPWM.", "Error 12 from", "Error x from A.",
                              "Watchdog timing cancelled.", " Error 5 from DOWriteAll.", ""}) {
        EXPECT_EQ(statusOfErrorText(QString::fromLatin1(other)), std::nullopt) << other;
    }
}

// The README's table of status codes says what the window says: the library's codes word for
// word, and each kernel error it names by the name the window gives it.
TEST_F(StatusMeaning, AgreesWithTheReadmesTable) {
    QFile readme(QStringLiteral(WDG_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(readme.readAll());
    // The multiline option lets ^ and $ match at every line of the file rather than only at its
    // two ends.
    const QRegularExpression row(QStringLiteral("^\\| (\\d+) \\| (.+) \\|$"),
                                 QRegularExpression::MultilineOption);
    int rows = 0;
    for (const QRegularExpressionMatch &match : row.globalMatch(text)) {
        const uint32_t status = match.captured(1).toUInt();
        EXPECT_EQ(match.captured(2), statusMeaning(status)) << status;
        ++rows;
    }
    // Without this count, a table the pattern no longer matches would pass with no row compared.
    EXPECT_EQ(rows, 8) << "0 to 7";
    // Matches anywhere in the text, not just in table rows: a code from 1000 to 1099 followed by
    // its name in backquotes.
    const QRegularExpression kernel(QStringLiteral("(10\\d\\d) `(E[A-Z]+)`"));
    int named = 0;
    for (const QRegularExpressionMatch &match : kernel.globalMatch(text)) {
        // The added colon demands the whole name: ENODE would not pass for "ENODEV: No such
        // device".
        EXPECT_TRUE(statusMeaning(match.captured(1).toUInt()).startsWith(match.captured(2) + ':'))
            << match.captured(0).toStdString();
        ++named;
    }
    // A lower bound, so the README may name further kernel errors without a change here.
    EXPECT_GE(named, 7);
}

} // namespace
