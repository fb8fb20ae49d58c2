#include "panel/ReadingsPlot.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "panel/ReadingNames.h"

ReadingsPlot::ReadingsPlot(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Readings over the last five minutes"));
    setMinimumSize(240, 100);
}

void ReadingsPlot::add(double seconds, const Sample &values) {
    // A program that started again begins at 0: its earlier samples are another run's.
    if (!samples.empty() && seconds < samples.back().seconds) {
        samples.clear();
    }
    samples.push_back({seconds, values});
    while (samples.front().seconds < seconds - kSpanSeconds) {
        samples.pop_front();
    }
    update();
}

void ReadingsPlot::clear() {
    samples.clear();
    update();
}

void ReadingsPlot::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (samples.empty()) {
        return;
    }
    const double end = samples.back().seconds;
    const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kReadings; ++i) {
        const Reading &reading = kReadingList[static_cast<std::size_t>(i)];
        QPainterPath line;
        for (const Timed &sample : samples) {
            const double x = area.right() - (end - sample.seconds) / kSpanSeconds * area.width();
            const double share =
                std::clamp((sample.values[static_cast<std::size_t>(i)] - reading.low) /
                               (reading.high - reading.low),
                           0.0, 1.0);
            const QPointF point(x, area.bottom() - share * area.height());
            if (line.elementCount() == 0) {
                line.moveTo(point);
            } else {
                line.lineTo(point);
            }
        }
        painter.setPen(QPen(reading.colour, 1.5));
        painter.drawPath(line);
    }
}
