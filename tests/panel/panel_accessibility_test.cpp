// The front panel follows the main window's rules for assistive tools and the keyboard: every
// control and readout is named by its caption or the text it shows, what only shows is
// read-only, and Tab walks the controls in their order on screen.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QTest>

#include "display/Readouts.h"
#include "panel/AmountBar.h"
#include "tests/fixtures/PanelFixture.h"

namespace {

QAccessibleInterface *accessible(QWidget *widget) {
    return QAccessible::queryAccessibleInterface(widget);
}

class PanelAccessibility : public PanelFixture {};

TEST_F(PanelAccessibility, EveryWidgetIsNamedAndWhatOnlyShowsIsReadOnly) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    EXPECT_EQ(accessible(p.led)->text(QAccessible::Name), QStringLiteral("LED: green"));
    EXPECT_EQ(accessible(p.outputs[2])->text(QAccessible::Name), QStringLiteral("Relay Out 0"));
    EXPECT_EQ(accessible(p.pwm[0])->text(QAccessible::Name), QStringLiteral("PWM Relay"));
    EXPECT_EQ(accessible(p.timeLeft)->text(QAccessible::Name), QStringLiteral("Time left"));
    EXPECT_EQ(accessible(p.inputs[5])->text(QAccessible::Name), QStringLiteral("TTL In 1"));
    EXPECT_EQ(accessible(p.fan)->text(QAccessible::Name), QStringLiteral("Fan Good"));
    EXPECT_EQ(accessible(p.sliders[1])->text(QAccessible::Name), QStringLiteral("12V Power"));

    // A list is heard by what it shows, its caption is its accessible name.
    EXPECT_EQ(accessible(p.plotted)->text(QAccessible::Name), QStringLiteral("Internal Temp (°C)"));
    EXPECT_EQ(p.plotted->accessibleName(), QStringLiteral("Plot"));
    // The list's drop-down, a window of its own, has parts of its own (scroll bars).
    for (QWidget *widget : p.findChildren<QWidget *>()) {
        if (widget->window() != p.window()) {
            continue;
        }
        const bool named = qobject_cast<QAbstractButton *>(widget) ||
                           qobject_cast<QAbstractSlider *>(widget) ||
                           qobject_cast<AmountBar *>(widget) || qobject_cast<TReadout *>(widget);
        if (named) {
            EXPECT_FALSE(accessible(widget)->text(QAccessible::Name).isEmpty())
                << widget->metaObject()->className();
        }
        const bool onlyShows =
            qobject_cast<TReadout *>(widget) || qobject_cast<TIndicator *>(widget);
        if (onlyShows) {
            EXPECT_TRUE(accessible(widget)->state().readOnly)
                << accessible(widget)->text(QAccessible::Name).toStdString();
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
        }
    }
    // A progress bar only shows, too.
    EXPECT_EQ(p.pwm[0]->focusPolicy(), Qt::NoFocus);
}

TEST_F(PanelAccessibility, WhatTheBarsShowIsHeardWithThem) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    CardPanel &p = cardPanel(0);
    ASSERT_EQ(DO_SetPWM(0, 2, 77, -1), 0u);
    ASSERT_EQ(WDG_Start(0), 0u);
    ASSERT_TRUE(
        waitUntil([&] { return p.pwmText[2]->text().endsWith(QStringLiteral("running")); }));
    ASSERT_TRUE(waitUntil([&] { return p.timeLeftText->text() != QStringLiteral("-"); }));
    // The run state, on screen beside each bar, is in the bar's description and the readout's
    // name; so is the time left.
    const std::pair<AmountBar *, QString> bars[] = {
        {p.pwm[2], QStringLiteral("duty 77, running")},
        {p.pwm[0], QStringLiteral("duty 128, stopped")},
        {p.timeLeft, p.timeLeftText->text()},
    };
    for (const auto &[shown, words] : bars) {
        EXPECT_EQ(accessible(shown)->text(QAccessible::Description).toStdString(),
                  words.toStdString())
            << accessible(shown)->text(QAccessible::Name).toStdString();
    }
    EXPECT_EQ(accessible(p.pwmText[2])->text(QAccessible::Name).toStdString(), "duty 77, running");
    // Every readout is heard as it reads.
    for (TReadout *readout : p.findChildren<TReadout *>()) {
        EXPECT_EQ(accessible(readout)->text(QAccessible::Name).toStdString(),
                  readout->text().toStdString());
    }
}

TEST_F(PanelAccessibility, TabWalksThePlotsChoiceTheInputsTheFanAndTheSliders) {
    PanelWindow &w = startPanel();
    ASSERT_TRUE(waitUntil([&] { return w.cardCount() == 2; }));
    QApplication::setActiveWindow(&w);
    CardPanel &p = cardPanel(0);
    // The plot's choice of reading, above them on screen, comes first.
    std::vector<QWidget *> expected = {static_cast<QWidget *>(p.plotted)};
    expected.insert(expected.end(), p.inputs.begin(), p.inputs.end());
    expected.push_back(p.fan);
    expected.insert(expected.end(), p.sliders.begin(), p.sliders.end());
    p.plotted->setFocus();
    for (std::size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << "stop " << i;
    }
    // Space flips the focused switch as a click would.
    p.inputs[2]->setFocus();
    QTest::keyClick(p.inputs[2], Qt::Key_Space);
    EXPECT_TRUE(waitUntil([] { return tervex_sim::card(0)->inputs == 0x04; }));
}

} // namespace
