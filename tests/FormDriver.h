// Drives the window as a user would: selects cards, clicks buttons.
#pragma once

#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

#include "app/MainUnit.h"
#include "tests/FormControls.h"
#include "tests/ProgramTexts.h"
#include "tests/TimerTick.h"
#include "watchdog/TimingTest.h"

// Selects `card` in the card list with the keyboard, which runs the change handler.
inline void selectCard(TMainForm &form, int card) {
    auto *combo = formObject<QComboBox>(form, QStringLiteral("CardCombo"));
    while (combo->currentIndex() < card) {
        QTest::keyClick(combo, Qt::Key_Down);
    }
    while (combo->currentIndex() > card) {
        QTest::keyClick(combo, Qt::Key_Up);
    }
}

// The text the log view shows for a stored log: each CR LF is one line break.
inline QString viewOf(const QString &log) {
    return QString(log).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The selected card's log as the log view shows it, in the stored log's line breaks (CR LF),
// so that it compares with the messages the program logs.
inline QString shownLog(const TMainForm &form) {
    return formObject<QPlainTextEdit>(form, QStringLiteral("LogMemo"))
        ->toPlainText()
        .replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// The card table as tests read it: the number of cards, the stored log of `card` and the pets
// the timing test issued to it in its last test, which must have been `card`'s. The one place
// that knows where the window keeps them.
inline int cardCount(const TMainForm &form) {
    return static_cast<int>(form.CardData.size());
}
inline const QString &cardLog(const TMainForm &form, int card) {
    return form.CardData.at(static_cast<size_t>(card)).Log;
}
inline uint32_t petCount(const TMainForm &form, int card) {
    const TimingTest *test = formObject<TimingTest>(form, QStringLiteral("TimingTest"));
    EXPECT_EQ(test->testedCard(), card) << "the card of the timing test's last test";
    return test->petCount();
}

// Clicks a check box or radio button as a user would: on its indicator, near the left edge.
inline void clickBox(QAbstractButton *box) {
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
}

// The messages appended to a stored log after its first `mark` characters, each without the
// line breaks that end it.
inline QStringList messagesSince(const QString &log, qsizetype mark) {
    QStringList messages = log.mid(mark).split(texts::LogBreak);
    if (!messages.isEmpty() && messages.back().isEmpty()) {
        messages.pop_back();
    }
    return messages;
}
