// Texts built from card values: numbers, time stamps, names, error entries.
#include <array>
#include <clocale>
#include <limits>

#include <gtest/gtest.h>

#include "display/CardText.h"
#include "tests/SharedState.h"

namespace {

using ValueText = SharedStateTest;
using TimeStamp = SharedStateTest;
using CardNameText = SharedStateTest;
using CardErrorEntry = SharedStateTest;
using LatinDigits = SharedStateTest;

struct ValueCase {
    double value;
    const char *english;
    const char *german;
};

TEST_F(ValueText, OneDecimalLocaleSeparatorNoGrouping) {
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The two text columns differ in the separator alone: 12000.0 gets no thousands mark in either
    // locale. 0.25 is an exact tie in binary and goes to the even digit, 0.2, while 1234567.96
    // carries into the units and gives 1234568.0.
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
    const QString text = valueText(1e308, QLocale::c());
    EXPECT_EQ(text.size(), 311); // 309 digits, the point and one decimal
    // 1e308 has no exact double, so digits further on are not all zero; the check stops at the
    // first ten.
    EXPECT_TRUE(text.startsWith(QStringLiteral("1000000000")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(".0")));
}

TEST_F(ValueText, IgnoresTheCLibraryLocale) {
    // Qt runs the C library in the user's locale; the text must follow QLocale alone.
    const char *previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // A null result means the locale could not be set and the current one is still in force, so
    // there is nothing to restore before skipping.
    if (!previous) {
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    }
    // With the German comma in force, printf would write 1,5. The check is non-fatal so that the
    // reset below runs even when it fails; the C locale is process-wide and would otherwise reach
    // later tests.
    EXPECT_EQ(valueText(1.5, QLocale::c()), QStringLiteral("1.5"));
    std::setlocale(LC_NUMERIC, "C");
}

TEST_F(TimeStamp, LongFormatWithoutTimeZone) {
    // An afternoon hour with a one-digit minute and second tells 12-hour from 24-hour formats and
    // shows the zero padding.
    const QTime time(14, 5, 9);
    const struct {
        QLocale locale;
        const char *format;
        // Null means that just the format is checked here; the Persian stamp is compared in the
        // LatinDigits test.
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
        // Compared as UTF-8, which is what toStdString() returns. U+0645 is the Arabic afternoon
        // marker and U+066B, in the values, the Arabic decimal separator.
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
        // -12.25 is an exact tie like 0.25, so it becomes -12.2 and not -12.3.
        EXPECT_EQ(valueText(-12.25, c.locale).toStdString(), c.value);
    }
}

TEST_F(CardNameText, TakesAtMostTheBufferAndNeverANegativeLength) {
    std::array<char, 256> buffer{};
    // The buffer holds no terminator, so the result's size must follow from the length argument
    // and the cap of 256. Without the cap, a length of 100000 would read far past the array.
    buffer.fill('n');
    EXPECT_EQ(cardNameText(buffer.data(), -5), QString());
    EXPECT_EQ(cardNameText(buffer.data(), 0), QString());
    EXPECT_EQ(cardNameText(buffer.data(), 3), QStringLiteral("nnn"));
    EXPECT_EQ(cardNameText(buffer.data(), 256).size(), 256);
    EXPECT_EQ(cardNameText(buffer.data(), 257).size(), 256);
    EXPECT_EQ(cardNameText(buffer.data(), 100000).size(), 256);
}

TEST_F(CardNameText, InvalidBytesBecomeReplacementCharacters) {
    // 0xFF cannot occur in UTF-8 and becomes one U+FFFD, while the 0xC3 0xA9 after it still
    // decodes to U+00E9: seven bytes give six characters.
    const char name[] = {'C', 'a', 'r', 'd', '\xff', '\xc3', '\xa9'};
    EXPECT_EQ(cardNameText(name, 7), QStringLiteral("Card\uFFFD\u00E9"));
}

TEST_F(CardErrorEntry, StatusUnsignedCardSigned) {
    EXPECT_EQ(cardErrorEntry(7, 1), QStringLiteral("Error 7 getting data: Card 1"));
    // Read as a signed number, 0xFFFFFFFF would print as -1.
    EXPECT_EQ(cardErrorEntry(0xFFFFFFFFu, 12),
              QStringLiteral("Error 4294967295 getting data: Card 12"));
}

} // namespace
