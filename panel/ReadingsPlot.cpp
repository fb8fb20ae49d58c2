#include "panel/ReadingsPlot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "display/CardNames.h"
#include "panel/ReadingNames.h"

namespace {

constexpr int kMinutes = static_cast<int>(ReadingsPlot::kSpanSeconds / 60);

// A column that no sample fell in.
ReadingsPlot::Column emptyColumn() {
    ReadingsPlot::Column empty;
    empty.fill(ReadingsPlot::Span{1.0, 0.0});
    return empty;
}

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
    measureMargins();
    delayedRepaint.setSingleShot(true);
    delayedRepaint.setTimerType(Qt::PreciseTimer);
    connect(&delayedRepaint, &QTimer::timeout, this, &ReadingsPlot::repaintSoon);
}

void ReadingsPlot::add(double seconds, const Sample &values) {
    // A program that started again begins at 0: its earlier samples are another run's.
    if (!samples.empty() && seconds < samples.back().seconds) {
        samples.clear();
        shown.clear();
    }
    Timed sample{seconds, {}};
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Reading &range = kReadingList[i];
        sample.shares[i] = std::clamp((values[i] - range.low) / (range.high - range.low), 0.0, 1.0);
    }
    samples.push_back(sample);
    while (samples.front().seconds < seconds - kSpanSeconds) {
        samples.pop_front();
    }
    const std::size_t before = shown.size();
    fitColumns();
    // Columns made again from every sample have this one too.
    if ((shown.size() != before || takeIntoColumns(sample)) && !delayedRepaint.isActive()) {
        scheduleRepaint();
    }
}

void ReadingsPlot::scheduleRepaint() {
    const qint64 since = lastRepaint.isValid() ? lastRepaint.elapsed() : kRepaintSpacingMs;
    if (since >= kRepaintSpacingMs) {
        repaintSoon();
    } else {
        delayedRepaint.start(static_cast<int>(kRepaintSpacingMs - since));
    }
}

void ReadingsPlot::repaintSoon() {
    update(plotArea());
    lastRepaint.start();
}

void ReadingsPlot::fitColumns() {
    const auto width = static_cast<std::size_t>(std::max(plotArea().width(), 0));
    if (shown.size() == width) {
        return;
    }
    shown.assign(width, emptyColumn());
    staleFrom = 0;
    columnSeconds = kSpanSeconds / static_cast<double>(std::max<std::size_t>(width, 1));
    if (samples.empty()) {
        return;
    }
    newestColumn = static_cast<long long>(std::floor(samples.back().seconds / columnSeconds));
    for (const Timed &sample : samples) {
        takeIntoColumns(sample);
    }
}

int ReadingsPlot::rowOf(double share) const {
    return static_cast<int>(std::lround(share * (plotArea().height() - 1)));
}

bool ReadingsPlot::takeIntoColumns(const Timed &sample) {
    const auto width = static_cast<long long>(shown.size());
    if (width == 0) {
        return false;
    }
    const auto index = static_cast<long long>(std::floor(sample.seconds / columnSeconds));
    bool changed = false;
    if (index > newestColumn) {
        // The picture moves on by a pixel a column.
        const long long moved = std::min(index - newestColumn, width);
        for (long long left = moved; left > 0; --left) {
            shown.pop_front();
            shown.push_back(emptyColumn());
        }
        // What was drawn moves left with its columns; the new ones are drawn.
        scrolledBy += static_cast<int>(moved);
        staleFrom = std::max(staleFrom - static_cast<int>(moved), 0);
        newestColumn = index;
        changed = true;
    }
    const long long back = newestColumn - index;
    if (back >= width) {
        return changed; // older than the plot shows
    }
    Column &at = shown[static_cast<std::size_t>(width - 1 - back)];
    for (std::size_t i = 0; i < at.size(); ++i) {
        Span &span = at[i];
        const bool wasEmpty = span.holdsNone();
        const int low = rowOf(span.low);
        const int high = rowOf(span.high);
        span.low = std::min(span.low, sample.shares[i]);
        span.high = std::max(span.high, sample.shares[i]);
        changed = changed || wasEmpty || rowOf(span.low) != low || rowOf(span.high) != high;
    }
    if (changed) {
        staleFrom = std::min(staleFrom, lineStart(static_cast<int>(width - 1 - back)));
    }
    return changed;
}

int ReadingsPlot::lineStart(int column) const {
    int start = column;
    for (std::size_t i = 0; i < kReadingList.size(); ++i) {
        int before = column - 1;
        while (before >= 0 && shown[static_cast<std::size_t>(before)][i].holdsNone()) {
            --before;
        }
        start = std::min(start, std::max(before, 0));
    }
    return start;
}

void ReadingsPlot::measureMargins() {
    const QFontMetrics metrics = fontMetrics();
    margins =
        QMargins(metrics.horizontalAdvance(QStringLiteral("100%")) + 6, metrics.height() / 2 + 1,
                 metrics.horizontalAdvance(QLatin1Char('0')), metrics.height() + 4);
}

void ReadingsPlot::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::FontChange:
        measureMargins();
        frame = QPixmap();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        frame = QPixmap();
        staleFrom = 0;
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

QRect ReadingsPlot::plotArea() const {
    return rect().marginsRemoved(margins);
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

void ReadingsPlot::drawFrame() {
    frame = QPixmap(size() * devicePixelRatio());
    frame.setDevicePixelRatio(devicePixelRatio());
    frame.fill(Qt::transparent); // the axes' labels stand on what lies beneath
    QPainter painter(&frame);
    painter.setFont(font());       // a pixmap's painter starts with the application's font
    drawAxes(painter, plotArea()); // the plotting area is the lines' own picture
}

void ReadingsPlot::drawLines() {
    const QRect area = plotArea();
    const qreal ratio = devicePixelRatio();
    const auto width = static_cast<int>(shown.size());
    if (lines.deviceIndependentSize().toSize() != area.size() ||
        lines.devicePixelRatio() != ratio) {
        lines = QPixmap(area.size() * ratio);
        lines.setDevicePixelRatio(ratio);
        staleFrom = 0;
    }
    if (staleFrom > 0 && scrolledBy > 0) {
        // What stays moves left whole, the columns after it are drawn anew; at a fractional
        // scale a column is no whole number of device pixels, and all is drawn anew.
        if (ratio == std::floor(ratio)) {
            lines.scroll(-static_cast<int>(scrolledBy * ratio), 0, lines.rect());
        } else {
            staleFrom = 0;
        }
    }
    scrolledBy = 0;
    if (staleFrom >= width) {
        return;
    }
    QPainter painter(&lines);
    const QRect strip(staleFrom, 0, width - staleFrom, area.height());
    painter.fillRect(strip, palette().base());
    painter.setClipRect(strip);
    const int bottom = area.height() - 1;
    // Through each column's low and then its high: the line from the previous column's high
    // comes down or up to this one's low, then spans the column. A strip's lines start at the
    // column before it that has samples, whose line comes into the strip.
    std::vector<QPoint> points;
    const int from = lineStart(staleFrom);
    for (std::size_t i = 0; i < kReadingList.size(); ++i) {
        points.clear();
        for (int column = from; column < width; ++column) {
            const Span &at = shown[static_cast<std::size_t>(column)][i];
            if (at.holdsNone()) {
                continue;
            }
            points.emplace_back(column, bottom - rowOf(at.low));
            points.emplace_back(column, bottom - rowOf(at.high));
        }
        painter.setPen(QPen(kReadingList[i].colour, 1));
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    }
    staleFrom = width;
}

void ReadingsPlot::paintEvent(QPaintEvent *event) {
    if (frame.deviceIndependentSize().toSize() != size() ||
        frame.devicePixelRatio() != devicePixelRatio()) {
        drawFrame();
    }
    fitColumns();
    drawLines();
    const QRect area = plotArea();
    QPainter painter(this);
    // A new sample repaints the plotting area alone, an opaque copy.
    if (!area.contains(event->rect())) {
        painter.drawPixmap(0, 0, frame);
    }
    painter.drawPixmap(area.topLeft(), lines);
}
