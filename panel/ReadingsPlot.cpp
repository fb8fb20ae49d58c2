#include "panel/ReadingsPlot.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "display/CardNames.h"
#include "panel/ReadingNames.h"

namespace {

constexpr int kMinutes = static_cast<int>(ReadingsPlot::kSpanSeconds / 60);

} // namespace

ReadingsPlot::ReadingsPlot(QWidget *parent) : QWidget(parent) {
    setAccessibleName(QStringLiteral("Readings over the last five minutes"));
    QStringList ranges;
    for (std::size_t i = 0; i < kReadingList.size(); ++i) {
        ranges << QStringLiteral("%1 from %2 to %3%4")
                      .arg(QString::fromUtf8(kAnalogLines[i].name))
                      .arg(kReadingList[i].low)
                      .arg(kReadingList[i].high)
                      .arg(QString::fromUtf8(kAnalogLines[i].unit));
    }
    setAccessibleDescription(QStringLiteral("Each line spans its reading's range: ") +
                             ranges.join(QStringLiteral(", ")));
    setToolTip(accessibleDescription());
    setMinimumSize(200, 90);
    // It paints every pixel of itself: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    measureMargins();
    repaintTimer.setInterval(kRepaintIntervalMs);
    connect(&repaintTimer, &QTimer::timeout, this, [this] {
        if (changed) {
            changed = false;
            update();
        }
    });
    repaintTimer.start();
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
    changed = true;
}

void ReadingsPlot::clear() {
    samples.clear();
    update();
}

void ReadingsPlot::measureMargins() {
    const QFontMetrics metrics = fontMetrics();
    margins =
        QMargins(metrics.horizontalAdvance(QStringLiteral("100%")) + 6, metrics.height() / 2 + 1,
                 metrics.horizontalAdvance(QLatin1Char('0')), metrics.height() + 4);
}

void ReadingsPlot::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        measureMargins();
    }
    QWidget::changeEvent(event);
}

QRect ReadingsPlot::plotArea() const {
    return rect().marginsRemoved(margins);
}

std::vector<ReadingsPlot::Column> ReadingsPlot::columns(int reading) const {
    const QRect area = plotArea();
    std::vector<Column> found(static_cast<std::size_t>(std::max(area.width(), 0)),
                              Column{1.0, 0.0});
    if (samples.empty() || found.empty()) {
        return found;
    }
    const Reading &range = kReadingList[static_cast<std::size_t>(reading)];
    const double end = samples.back().seconds;
    const auto width = static_cast<double>(found.size());
    for (const Timed &sample : samples) {
        const double age = (end - sample.seconds) / kSpanSeconds;
        const auto column =
            std::clamp(static_cast<std::ptrdiff_t>((1.0 - age) * width), std::ptrdiff_t{0},
                       static_cast<std::ptrdiff_t>(found.size()) - 1);
        const double share =
            std::clamp((sample.values[static_cast<std::size_t>(reading)] - range.low) /
                           (range.high - range.low),
                       0.0, 1.0);
        Column &at = found[static_cast<std::size_t>(column)];
        at.low = std::min(at.low, share);
        at.high = std::max(at.high, share);
    }
    return found;
}

void ReadingsPlot::drawAxes(QPainter &painter, const QRect &area) const {
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(palette().mid().color());
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
    painter.setPen(palette().text().color());
    // The share of each reading's range, up the left.
    for (const int percent : {0, 50, 100}) {
        const int y = area.bottom() - area.height() * percent / 100;
        const QString label = QStringLiteral("%1%").arg(percent);
        painter.drawLine(area.left() - 4, y, area.left() - 1, y);
        painter.drawText(QRect(0, y - metrics.height() / 2, area.left() - 5, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, label);
    }
    // Minutes before the latest sample, along the bottom.
    for (int minute = 0; minute <= kMinutes; ++minute) {
        const int x = area.right() - area.width() * minute / kMinutes;
        painter.drawLine(x, area.bottom() + 1, x, area.bottom() + 3);
        const QString label =
            minute == 0 ? QStringLiteral("0 min") : QStringLiteral("-%1").arg(minute);
        const int width = metrics.horizontalAdvance(label);
        const int left = std::clamp(x - width / 2, area.left(), rect().right() - width);
        painter.drawText(left, area.bottom() + 4 + metrics.ascent(), label);
    }
}

void ReadingsPlot::paintEvent(QPaintEvent * /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRect area = plotArea();
    painter.fillRect(area, palette().base());
    drawAxes(painter, area);
    if (samples.empty() || area.width() <= 0) {
        return;
    }
    const double height = area.height() - 1;
    const auto yOf = [&](double share) {
        return area.bottom() - static_cast<int>(std::lround(share * height));
    };
    std::vector<QLine> lines;
    for (int i = 0; i < kReadings; ++i) {
        const std::vector<Column> found = columns(i);
        lines.clear();
        std::optional<QPoint> previous;
        for (std::size_t column = 0; column < found.size(); ++column) {
            const Column &at = found[column];
            if (at.low > at.high) {
                continue;
            }
            const int x = area.left() + static_cast<int>(column);
            const QPoint low(x, yOf(at.low));
            const QPoint high(x, yOf(at.high));
            if (previous) {
                lines.emplace_back(*previous, low);
            }
            lines.emplace_back(low, high);
            previous = high;
        }
        painter.setPen(QPen(kReadingList[static_cast<std::size_t>(i)].colour, 1));
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    }
}
