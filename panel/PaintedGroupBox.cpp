#include "panel/PaintedGroupBox.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionGroupBox>

PaintedGroupBox::PaintedGroupBox(const QString &title, QWidget *parent) : QGroupBox(title, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

const QPixmap &PaintedGroupBox::picture() {
    if (!drawn_.isNull() && drawnTitle_ == title()) {
        return drawn_;
    }
    const qreal ratio = devicePixelRatio();
    drawn_ = QPixmap(size() * ratio);
    drawn_.setDevicePixelRatio(ratio);
    drawnTitle_ = title();
    QPainter painter(&drawn_);
    painter.setFont(font()); // a pixmap's painter starts with the application's font
    if (auto *around = dynamic_cast<PaintedGroupBox *>(parentWidget())) {
        painter.drawPixmap(rect(), around->picture(),
                           QRectF(QPointF(pos()) * ratio, size() * ratio));
    } else {
        painter.fillRect(rect(), palette().window());
    }
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    return drawn_;
}

void PaintedGroupBox::forget() {
    drawn_ = QPixmap();
    for (auto *inside : findChildren<PaintedGroupBox *>(Qt::FindDirectChildrenOnly)) {
        inside->forget();
    }
}

void PaintedGroupBox::paintEvent(QPaintEvent *event) {
    // Rectangle by rectangle, each its own clip: a copy clipped to a region of several goes
    // span by span, and the painter hands larger ones to its thread pool, waking its threads at
    // every reply; a rectangle is one block copy.
    QPainter painter(this);
    const QPixmap &shown = picture();
    for (const QRect &area : event->region()) {
        painter.setClipRect(area);
        painter.drawPixmap(0, 0, shown);
    }
}

void PaintedGroupBox::resizeEvent(QResizeEvent *event) {
    forget();
    QGroupBox::resizeEvent(event);
}

void PaintedGroupBox::moveEvent(QMoveEvent *event) {
    forget();
    QGroupBox::moveEvent(event);
}

void PaintedGroupBox::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::LayoutDirectionChange:
        forget();
        break;
    default:
        break;
    }
    QGroupBox::changeEvent(event);
}
