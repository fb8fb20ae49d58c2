/*
 * Draws an amount as a filled bar and tells assistive tools its value. Setters first bring their
 * argument into range, then compare the filled width in pixels before and after the change, and
 * ask for a repaint only when it differs. Painting uses the same width, so the comparison and the
 * picture agree. The first bar made installs a factory through which Qt gets the accessible
 * object, which reads the bar's current numbers whenever it is asked.
 */
#include "panel/AmountBar.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

class AmountBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AmountBarAccessible(AmountBar *bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // The cast to the value interface matters: it is the second base, at another address than this
    // object's start, and a void pointer cannot correct that later.
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface *>(this)
                                                   : QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant & /*value*/) override {} // it only shows
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    AmountBar *bar() const { return static_cast<AmountBar *>(widget()); }
};

// Qt asks this for objects of other classes too; nullptr leaves those to the other factories.
QAccessibleInterface *amountBarAccessible(const QString &className, QObject *object) {
    return className == QLatin1String(AmountBar::staticMetaObject.className())
               ? new AmountBarAccessible(static_cast<AmountBar *>(object))
               : nullptr;
}

} // namespace

AmountBar::AmountBar(const QString &name, int maximum, QWidget *parent)
    : QWidget(parent), most_(std::max(maximum, 0)) {
    // A static local is initialised once, so later bars do not install the factory again.
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(amountBarAccessible);
        return true;
    }();
    setAccessibleName(name);
    setFixedHeight(12);
    setMinimumWidth(30);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // It paints every pixel of itself: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int AmountBar::filledWidth() const {
    const int inside = std::max(width() - 2, 0);
    // The product is taken in 64 bits because width times value can exceed an int. It rounds down:
    // 200 pixels inside at 50 of 255 fill 39. A maximum of 0 fills nothing and avoids dividing by
    // zero.
    return most_ == 0 ? 0 : static_cast<int>(static_cast<qint64>(inside) * shown_ / most_);
}

void AmountBar::setMaximum(int maximum) {
    maximum = std::max(maximum, 0);
    if (maximum == most_) {
        return;
    }
    // Measured before either field changes, as both enter into the width.
    const int before = filledWidth();
    most_ = maximum;
    shown_ = std::min(shown_, most_);
    if (filledWidth() != before) {
        update();
    }
}

void AmountBar::setValue(int value) {
    // The clamp needs most_ to be at least 0, which the constructor and setMaximum ensure. When
    // both change, set the maximum first: 500 given while the maximum is still 1 is kept as 1.
    value = std::clamp(value, 0, most_);
    if (value == shown_) {
        return;
    }
    const int before = filledWidth();
    shown_ = value;
    if (filledWidth() != before) {
        update();
    }
    // Sent even when no pixel changed, as the number itself did.
    if (isVisible()) {
        QAccessibleValueChangeEvent event(this, value);
        QAccessible::updateAccessibility(&event);
    }
}

void AmountBar::paintEvent(QPaintEvent * /*event*/) {
    // Filled areas only: a one-pixel pen's outline takes the painter's slower stroking path.
    QPainter painter(this);
    painter.fillRect(rect(), palette().mid());
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    const int filled = filledWidth();
    // The right edge moves in by the unfilled width and the next rectangle starts at filled: 200
    // pixels with 39 filled split into 39 and 161, leaving no gap.
    painter.fillRect(inside.adjusted(0, 0, filled - inside.width(), 0), palette().highlight());
    painter.fillRect(inside.adjusted(filled, 0, 0, 0), palette().base());
}
