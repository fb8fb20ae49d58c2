/*
 * Drops value changes that leave the handle's rectangle where the last paint recorded it, and
 * passes all other changes on to QSlider.
 */
#include "panel/HandleSlider.h"

#include <QStyleOptionSlider>

HandleSlider::HandleSlider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent) {}

QRect HandleSlider::handle() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void HandleSlider::sliderChange(SliderChange change) {
    // A repaint still due shows the newest value whatever it is.
    if (change == SliderValueChange && handle() == paintedHandle_) {
        return;
    }
    QSlider::sliderChange(change);
}

void HandleSlider::paintEvent(QPaintEvent *event) {
    // Recorded at each paint, so that sliderChange compares with what was last drawn.
    paintedHandle_ = handle();
    QSlider::paintEvent(event);
}
