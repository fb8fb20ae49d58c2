// Every control stands where the control table puts it, every caption fits its control in the
// window's font, and the texts the labels show do too.
#include <limits>
#include <optional>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTest>

#include "ControlTable.h"
#include "FormDriver.h"
#include "FormFixture.h"
#include "display/CardNames.h"

namespace {

// Width the style leaves for the text of `button`.
int textRoom(const QAbstractButton *button) {
    // initFrom takes the rectangle, state and font metrics from the widget but not its caption, so
    // the text has to be set separately.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // A push button's contents are the default. Check boxes and radio buttons give part of their
    // width to the indicator, so each needs its own sub-element; with the push button's, their
    // room would come out wrong.
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox *>(button)) {
        element = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<const QRadioButton *>(button)) {
        element = QStyle::SE_RadioButtonContents;
    }
    return button->style()->subElementRect(element, &option, button).width();
}

// The text a control shows as its caption: a button's or label's text, a group's title, the
// window's title; nothing for other kinds.
std::optional<QString> captionOf(const QWidget *widget) {
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        return button->text();
    }
    if (const auto *group = qobject_cast<const QGroupBox *>(widget)) {
        return group->title();
    }
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        return label->text();
    }
    if (widget->isWindow()) {
        return widget->windowTitle();
    }
    // nullopt is not the same as an empty caption: it compares unequal to an empty string, so a
    // control without a caption and one with a blank caption stay apart.
    return std::nullopt;
}

using Layout = FormFixture;

TEST_F(Layout, EveryControlStandsWhereTheControlTableSays) {
    TMainForm &f = start();
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    for (const ControlEntry &c : controlTable()) {
        SCOPED_TRACE(c.name.toStdString());
        const QWidget *widget = c.parent.isEmpty() ? &f : f.findChild<QWidget *>(c.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->objectName(), c.name);
        EXPECT_TRUE(widget->inherits(c.kind.toLatin1().constData()))
            << widget->metaObject()->className();
        EXPECT_EQ(widget->parentWidget() ? widget->parentWidget()->objectName() : QString(),
                  c.parent);
        EXPECT_EQ(captionOf(widget), c.caption);
        EXPECT_EQ(widget->isWindow() ? widget->rect() : widget->geometry(), c.rect);
    }
    EXPECT_EQ(ui.TempLabel->alignment(), Qt::AlignLeft | Qt::AlignBottom);
    // The status button covers the group's caption.
    EXPECT_EQ(ui.ControlPanel->childAt(ui.StatusButton->geometry().center()), ui.StatusButton);
}

TEST_F(Layout, TheChosenFontIsInstalled) {
    TMainForm &f = start();
    // QFont::family gives the family asked for, QFontInfo the one really found. Without the font
    // installed, the first would still match and only the second shows the substitute.
    EXPECT_EQ(QFontInfo(f.font()).family(), QStringLiteral("Liberation Sans Narrow"));
    EXPECT_EQ(f.font().pixelSize(), 11);
}

// Measures every caption of the window as it stands against its control; returns the names of
// the buttons measured.
QStringList expectCaptionsFit(const TMainForm &f) {
    QStringList measured;
    for (const QAbstractButton *button : f.findChildren<QAbstractButton *>()) {
        if (button->text().trimmed().isEmpty()) {
            continue;
        }
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()), textRoom(button))
            << button->objectName().toStdString() << " \"" << button->text().toStdString() << '"';
        EXPECT_LE(metrics.height(), button->height()) << button->objectName().toStdString();
        measured << button->objectName();
    }
    for (const QLabel *label : f.findChildren<QLabel *>()) {
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width())
            << label->objectName().toStdString();
        EXPECT_LE(metrics.height(), label->height()) << label->objectName().toStdString();
    }
    for (const QGroupBox *group : f.findChildren<QGroupBox *>()) {
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel;
        const QRect label = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                           QStyle::SC_GroupBoxLabel, group);
        EXPECT_LE(label.right(), group->width()) << group->objectName().toStdString();
        EXPECT_GE(label.width(), QFontMetrics(group->font()).horizontalAdvance(group->title()));
    }
    return measured;
}

TEST_F(Layout, EveryCaptionFitsItsControl) {
    const QStringList measured = expectCaptionsFit(start());
    // The narrowest fits of the window were among those measured.
    for (const char *name : {"DICheck", "ADCCheck", "DisableWDGCheck", "CancelWDGButton"}) {
        EXPECT_TRUE(measured.contains(QLatin1String(name))) << name;
    }
}

// Failed reads change captions and labels: a kernel error as wide as they come in every place
// at once, and the widest status the Read Status button can be given.
TEST_F(Layout, ErrorCaptionsFitTheirControls) {
    TMainForm &f = start(R"({"cards": [{"faults": [
        {"op": "WDG_ReadStatus", "status": 1019, "times": 1},
        {"op": "WDG_ReadStatus", "status": 4294967295},
        {"op": "WDG_ReadTemp", "status": 1019},
        {"op": "DI_ReadAll", "status": 1095},
        {"op": "AI_ReadAll", "status": 1095},
        {"op": "DO_ReadbackAll", "status": 1019, "after": 1}]}]})");
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    clickBox(ui.DICheck);
    clickBox(ui.ADCCheck);
    deliverTick(ui.PollTime);
    QTest::mouseClick(ui.TempButton, Qt::LeftButton);
    ASSERT_EQ(ui.InternalTempLabel->text(), QStringLiteral("Error 1095 from AIReadAll."));
    ASSERT_FALSE(ui.DOGroup->isEnabled());
    for (const char *status : {"1019", "4294967295"}) {
        SCOPED_TRACE(status);
        QTest::mouseClick(ui.StatusButton, Qt::LeftButton);
        const QString error = QStringLiteral("Error %1 from WDGReadStatus.").arg(status);
        ASSERT_EQ(ui.StatusButton->accessibleName(), error);
        // Its beginning as it reads, never the middle of a text cut on both sides.
        const QString caption = ui.StatusButton->text();
        EXPECT_TRUE(caption == error ||
                    (caption.endsWith(QChar(u'\u2026')) && error.startsWith(caption.chopped(1))))
            << caption.toStdString();
        EXPECT_EQ(ui.StatusButton->toolTip().section(QLatin1Char('\n'), 0, 0), error);
        expectCaptionsFit(f);
    }
}

TEST_F(Layout, TypicalReadingsFitTheirLabels) {
    start();
    const QFontMetrics metrics(ui.DILabel0->font());
    const char *const lines[] = {
        "Isolated In 3: HIGH",
        "TTL In 1: HIGH",
        "Internal Temp: 38.5\u00B0C",
        "Humidity: 40.2 %RH",
        "12V Power: 12000.0 mV",
        "3.3V Power: 3300.0 mV",
        "External Temp: -460.0 mV",
        "Light Sensor: 1200.0 mV",
        // A failed read shows its error in the group's first label.
        "Error 1095 from DIReadAll.",
        "Error 1095 from AIReadAll.",
    };
    for (const char *line : lines) {
        EXPECT_LE(metrics.horizontalAdvance(QString::fromUtf8(line)), 136) << line;
    }
    // A reading the card does not have.
    for (size_t index = 0; index < kAnalogLines.size(); ++index) {
        const QString line = analogReadingText(index, std::numeric_limits<double>::quiet_NaN());
        EXPECT_LE(metrics.horizontalAdvance(line), 136) << line.toStdString();
    }
    EXPECT_LE(metrics.horizontalAdvance(QString::fromLatin1(kNoReadingText)),
              ui.TempLabel->width());
    EXPECT_LE(metrics.horizontalAdvance(QStringLiteral("Error 1095 from WDGReadTemp.")),
              ui.TempLabel->width());
}

} // namespace
