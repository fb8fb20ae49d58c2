#include "panel/ReadingsPlot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include "display/CardNames.h"
#include "display/CardText.h"
#include "panel/ReadingNames.h"

namespace {

constexpr int kMinutes = static_cast<int>(ReadingsPlot::kSpanSeconds / 60);
// Room kept between two labels of the time axis; a label that would come closer is left out.
constexpr int kLabelGap = 4;

// A column that no sample fell in.
ReadingsPlot::Column emptyColumn() {
    constexpr double kEndless = std::numeric_limits<double>::infinity();
    return {kEndless, -kEndless};
}

// The unit as a scale's caption: "mV", "°C".
QString unitOf(std::size_t reading) {
    return QString::fromUtf8(kAnalogLines[reading].unit).trimmed();
}

QString labelOf(double value, int decimals) {
    return decimals == 0 ? QString::number(std::llround(value)) : valueText(value);
}

} // namespace

ReadingsPlot::ReadingsPlot(QWidget *parent) : QWidget(parent) {
    setMinimumSize(200, 110);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    measureMargins();
    scale_ = scaleFor(shown_, chosen_);
    describe();
    delayedRepaint_.setSingleShot(true);
    delayedRepaint_.setTimerType(Qt::PreciseTimer);
    connect(&delayedRepaint_, &QTimer::timeout, this, &ReadingsPlot::repaintSoon);
}

void ReadingsPlot::describe() {
    const QString name = QString::fromUtf8(kAnalogLines[chosen_].name);
    setAccessibleName(name + QStringLiteral(" over the last five minutes"));
    setAccessibleDescription(QStringLiteral("From %1 to %2 %3")
                                 .arg(labelOf(scale_.low, scale_.decimals),
                                      labelOf(scale_.high, scale_.decimals), unitOf(chosen_)));
}

void ReadingsPlot::setReading(std::size_t index) {
    if (index == chosen_ || index >= kReadingList.size()) {
        return;
    }
    chosen_ = index;
    fitColumns(true);
    scale_ = scaleFor(shown_, chosen_);
    frame_ = QPixmap();
    describe();
    update();
}

void ReadingsPlot::add(double seconds, const Sample &values) {
    // A program that started again begins at 0: its earlier samples are another run's.
    if (!samples_.empty() && seconds < samples_.back().seconds) {
        samples_.clear();
        shown_.clear();
    }
    Timed sample{seconds, values};
    for (std::size_t i = 0; i < values.size(); ++i) {
        sample.values[i] -= kAnalogLines[i].offset;
    }
    samples_.push_back(sample);
    while (samples_.front().seconds < seconds - kSpanSeconds) {
        samples_.pop_front();
    }
    const std::size_t before = shown_.size();
    fitColumns();
    // Columns made again from every sample have this one too.
    if ((shown_.size() != before || takeIntoColumns(sample)) && !delayedRepaint_.isActive()) {
        scheduleRepaint();
    }
}

void ReadingsPlot::scheduleRepaint() {
    const qint64 since = lastRepaint_.isValid() ? lastRepaint_.elapsed() : kRepaintSpacingMs;
    if (since >= kRepaintSpacingMs) {
        repaintSoon();
    } else {
        delayedRepaint_.start(static_cast<int>(kRepaintSpacingMs - since));
    }
}

void ReadingsPlot::repaintSoon() {
    // A sample that needs another scale changes the axes' labels too.
    if (scaleFor(shown_, chosen_) == scale_) {
        update(plotArea());
    } else {
        update();
    }
    lastRepaint_.start();
}

void ReadingsPlot::fitColumns(bool always) {
    const auto width = static_cast<std::size_t>(std::max(plotArea().width(), 0));
    if (shown_.size() == width && !always) {
        return;
    }
    shown_.assign(width, emptyColumn());
    staleFrom_ = 0;
    columnSeconds_ = kSpanSeconds / static_cast<double>(std::max<std::size_t>(width, 1));
    if (samples_.empty()) {
        return;
    }
    newestColumn_ = static_cast<long long>(std::floor(samples_.back().seconds / columnSeconds_));
    for (const Timed &sample : samples_) {
        takeIntoColumns(sample);
    }
}

ReadingsPlot::Scale ReadingsPlot::scaleFor(const std::deque<Column> &columns, std::size_t reading) {
    const Reading &range = kReadingList[reading];
    double low = range.high;
    double high = range.low;
    for (const Column &column : columns) {
        if (!column.holdsNone()) {
            low = std::min(low, column.low);
            high = std::max(high, column.high);
        }
    }
    if (low > high) {
        low = range.low;
        high = range.high;
    }
    if (high - low < range.smallestSpan) {
        const double middle = (low + high) / 2;
        low = middle - range.smallestSpan / 2;
        high = middle + range.smallestSpan / 2;
    }
    // Four steps or a few more once the ends are rounded out to whole steps.
    const double rough = (high - low) / 4;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = 10 * power;
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough) {
            step = factor * power;
            break;
        }
    }
    Scale fitted;
    fitted.step = step;
    fitted.low = std::floor(low / step) * step;
    fitted.high = std::ceil(high / step) * step;
    fitted.decimals = step < 1 ? 1 : 0;
    return fitted;
}

int ReadingsPlot::rowOf(double value) const {
    const double share = std::clamp((value - scale_.low) / (scale_.high - scale_.low), 0.0, 1.0);
    return static_cast<int>(std::lround(share * (plotArea().height() - 1)));
}

bool ReadingsPlot::takeIntoColumns(const Timed &sample) {
    const auto width = static_cast<long long>(shown_.size());
    if (width == 0) {
        return false;
    }
    const auto index = static_cast<long long>(std::floor(sample.seconds / columnSeconds_));
    bool changed = false;
    if (index > newestColumn_) {
        // The picture moves on by a pixel a column.
        const long long moved = std::min(index - newestColumn_, width);
        for (long long left = moved; left > 0; --left) {
            shown_.pop_front();
            shown_.push_back(emptyColumn());
        }
        // What was drawn moves left with its columns; the new ones are drawn.
        scrolledBy_ += static_cast<int>(moved);
        staleFrom_ = std::max(staleFrom_ - static_cast<int>(moved), 0);
        newestColumn_ = index;
        changed = true;
    }
    const long long back = newestColumn_ - index;
    if (back >= width) {
        return changed; // older than the plot shows
    }
    const auto at = static_cast<std::size_t>(width - 1 - back);
    Span &span = shown_[at];
    const double value = sample.values[chosen_];
    const bool wasEmpty = span.holdsNone();
    const int low = rowOf(span.low);
    const int high = rowOf(span.high);
    span.low = std::min(span.low, value);
    span.high = std::max(span.high, value);
    const bool outside = value < scale_.low || value > scale_.high;
    changed = changed || wasEmpty || outside || rowOf(span.low) != low || rowOf(span.high) != high;
    if (changed) {
        staleFrom_ = std::min(staleFrom_, lineStart(static_cast<int>(at)));
    }
    return changed;
}

int ReadingsPlot::lineStart(int column) const {
    int before = column - 1;
    while (before >= 0 && shown_[static_cast<std::size_t>(before)].holdsNone()) {
        --before;
    }
    return std::min(column, std::max(before, 0));
}

void ReadingsPlot::measureMargins() {
    const QFontMetrics metrics = fontMetrics();
    // Room for the widest label a reading's scale has (five digits and a sign, or a decimal),
    // the unit above the scale, and the minutes below.
    margins_ = QMargins(metrics.horizontalAdvance(QStringLiteral("-00000")) + 6,
                        metrics.height() + metrics.height() / 2,
                        metrics.horizontalAdvance(QLatin1Char('0')), metrics.height() + 4);
}

void ReadingsPlot::changeEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::FontChange:
        measureMargins();
        frame_ = QPixmap();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        frame_ = QPixmap();
        staleFrom_ = 0;
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

QRect ReadingsPlot::plotArea() const {
    return rect().marginsRemoved(margins_);
}

void ReadingsPlot::drawAxes(QPainter &painter, const QRect &area) const {
    const QFontMetrics metrics = fontMetrics();
    painter.setPen(palette().mid().color());
    painter.drawRect(area.adjusted(-1, -1, 0, 0));
    painter.setPen(palette().text().color());
    // The reading's unit over its scale, and a label at every step up the left.
    painter.drawText(QRect(0, 0, area.left() - 5, metrics.height()),
                     Qt::AlignRight | Qt::AlignVCenter, unitOf(chosen_));
    const int bottom = area.height() - 1;
    const auto steps = static_cast<int>(std::lround((scale_.high - scale_.low) / scale_.step));
    for (int i = 0; i <= steps; ++i) {
        const double value = scale_.low + i * scale_.step;
        const int y = area.top() + bottom - rowOf(value);
        painter.drawLine(area.left() - 4, y, area.left() - 1, y);
        painter.drawText(QRect(0, y - metrics.height() / 2, area.left() - 5, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, labelOf(value, scale_.decimals));
    }
    // Minutes before the latest sample, along the bottom, newest first; a label that would
    // touch the one to its right is left out.
    int freeRight = rect().right() + 1 + kLabelGap;
    for (int minute = 0; minute <= kMinutes; ++minute) {
        const int x = area.right() - area.width() * minute / kMinutes;
        painter.drawLine(x, area.bottom() + 1, x, area.bottom() + 3);
        const QString label = minute == 0          ? QStringLiteral("now")
                              : minute == kMinutes ? QStringLiteral("-%1 min").arg(minute)
                                                   : QStringLiteral("-%1").arg(minute);
        const int width = metrics.horizontalAdvance(label);
        const int left = std::clamp(x - width / 2, 0, rect().right() + 1 - width);
        if (left + width + kLabelGap <= freeRight) {
            painter.drawText(left, area.bottom() + 4 + metrics.ascent(), label);
            freeRight = left;
        }
    }
}

void ReadingsPlot::drawFrame() {
    frame_ = QPixmap(size() * devicePixelRatio());
    frame_.setDevicePixelRatio(devicePixelRatio());
    frame_.fill(Qt::transparent); // the axes' labels stand on what lies beneath
    QPainter painter(&frame_);
    painter.setFont(font());       // a pixmap's painter starts with the application's font
    drawAxes(painter, plotArea()); // the plotting area is the lines' own picture
}

void ReadingsPlot::drawLines() {
    const QRect area = plotArea();
    const qreal ratio = devicePixelRatio();
    const auto width = static_cast<int>(shown_.size());
    if (lines_.deviceIndependentSize().toSize() != area.size() ||
        lines_.devicePixelRatio() != ratio) {
        lines_ = QPixmap(area.size() * ratio);
        lines_.setDevicePixelRatio(ratio);
        staleFrom_ = 0;
    }
    if (staleFrom_ > 0 && scrolledBy_ > 0) {
        // What stays moves left whole, the columns after it are drawn anew; at a fractional
        // scale a column is no whole number of device pixels, and all is drawn anew.
        if (ratio == std::floor(ratio)) {
            lines_.scroll(-static_cast<int>(scrolledBy_ * ratio), 0, lines_.rect());
        } else {
            staleFrom_ = 0;
        }
    }
    scrolledBy_ = 0;
    if (staleFrom_ >= width) {
        return;
    }
    QPainter painter(&lines_);
    const QRect strip(staleFrom_, 0, width - staleFrom_, area.height());
    painter.fillRect(strip, palette().base());
    painter.setClipRect(strip);
    const int bottom = area.height() - 1;
    // A faint line at every step of the scale, beneath the reading's.
    painter.setPen(palette().midlight().color());
    const auto steps = static_cast<int>(std::lround((scale_.high - scale_.low) / scale_.step));
    for (int i = 1; i < steps; ++i) {
        const int y = bottom - rowOf(scale_.low + i * scale_.step);
        painter.drawLine(strip.left(), y, strip.right(), y);
    }
    // Through each column's low and then its high: the line from the previous column's high
    // comes down or up to this one's low, then spans the column. A strip's line starts at the
    // column before it that has samples, whose line comes into the strip.
    std::vector<QPoint> points;
    for (int column = lineStart(staleFrom_); column < width; ++column) {
        const Span &at = shown_[static_cast<std::size_t>(column)];
        if (at.holdsNone()) {
            continue;
        }
        points.emplace_back(column, bottom - rowOf(at.low));
        points.emplace_back(column, bottom - rowOf(at.high));
    }
    painter.setPen(QPen(kReadingList[chosen_].colour, 1));
    painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    staleFrom_ = width;
}

void ReadingsPlot::paintEvent(QPaintEvent *event) {
    fitColumns();
    // The scale follows what the columns hold: when it changes, all is drawn anew.
    if (const Scale fitted = scaleFor(shown_, chosen_); fitted != scale_) {
        scale_ = fitted;
        frame_ = QPixmap();
        staleFrom_ = 0;
        describe();
    }
    if (frame_.deviceIndependentSize().toSize() != size() ||
        frame_.devicePixelRatio() != devicePixelRatio()) {
        drawFrame();
    }
    drawLines();
    const QRect area = plotArea();
    QPainter painter(this);
    // A new sample repaints the plotting area alone, an opaque copy.
    if (!area.contains(event->rect())) {
        painter.drawPixmap(0, 0, frame_);
    }
    painter.drawPixmap(area.topLeft(), lines_);
}
