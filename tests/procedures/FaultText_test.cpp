// How a fault's text is taken from the exception and put on one line of a card's log.
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QString>

#include "procedures/FaultText.h"

namespace {

// These tests check how a caught exception becomes text and how that text is fitted to one log
// line. The helper calls currentFaultText inside the catch block because it takes no argument and
// depends on the exception being handled.
QString textOf(const std::function<void()> &raise) {
    try {
        raise();
    } catch (...) {
        return currentFaultText();
    }
    return QStringLiteral("nothing raised");
}

TEST(FaultText, TheTextIsTheExceptionsOwnOrSaysItIsUnknown) {
    EXPECT_EQ(textOf([] { throw std::runtime_error("converter jammed"); }),
              QStringLiteral("converter jammed"));
    EXPECT_EQ(textOf([] { throw 42; }), QStringLiteral("Unknown fault."));
}

struct LineCase {
    const char *name;
    QString text;
    QString line;
};

TEST(FaultText, AFaultIsOneLineCutAtTheShownLength) {
    // Blanks are joined before the length is measured, and the ellipsis comes on top of the limit.
    // "a \n\n b" plus full shrinks to "a b" plus full, three characters too long, so the last
    // three x give way to one ellipsis.
    const QString full(ShownFaultLength, QLatin1Char('x'));
    const LineCase cases[] = {
        {"short", QStringLiteral("bus hung"), QStringLiteral("bus hung")},
        {"lines and blanks", QStringLiteral("  bus\r\n\r\nhung \t now\n"),
         QStringLiteral("bus hung now")},
        {"exactly the shown length", full, full},
        {"one more", full + QLatin1Char('y'), full + QChar(u'\u2026')},
        {"long once its blanks are one", QStringLiteral("a \n\n b") + full,
         (QStringLiteral("a b") + full).left(ShownFaultLength) + QChar(u'\u2026')},
        {"empty", QString(), QString()},
    };
    for (const LineCase &c : cases) {
        EXPECT_EQ(oneLineFaultText(c.text), c.line) << c.name;
    }
}

} // namespace
