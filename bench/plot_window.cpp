// The repaint the front panel's CPU bound allows for, as a window makes it: a bare Qt window
// holding a plot of six readings over five minutes, 900 pixels wide, drawn whole at every
// repaint, as a plot that keeps nothing between repaints is: its samples brought down to the
// lowest and highest reading of each pixel column, six lines through them, over axes drawn once
// per size. It takes a sample twice a second, half a second of the program's time on.
#include <algorithm>
#include <array>
#include <deque>
#include <vector>

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "DriftingReadings.h"
#include "panel/ReadingNames.h"

namespace {

constexpr double kSpanSeconds = 300.0;

class WholePlot : public QWidget {
public:
    WholePlot() {
        setWindowTitle(QStringLiteral("Plot window"));
        resize(900, 140);
    }

    void add(double seconds, const std::array<double, TERVEX_ANALOG_COUNT> &values) {
        Sample sample{seconds, {}};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const Reading &range = kReadingList[i];
            sample.shares[i] =
                std::clamp((values[i] - range.low) / (range.high - range.low), 0.0, 1.0);
        }
        samples_.push_back(sample);
        while (samples_.front().seconds < seconds - kSpanSeconds) {
            samples_.pop_front();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent * /*event*/) override {
        const QRect area = rect().adjusted(40, 8, -8, -20);
        if (axes_.size() != size()) {
            axes_ = QPixmap(size());
            axes_.fill(palette().window().color());
            QPainter frame(&axes_);
            frame.fillRect(area, palette().base());
            frame.setPen(palette().mid().color());
            frame.drawRect(area.adjusted(-1, -1, 0, 0));
            frame.setPen(palette().text().color());
            for (const int percent : {0, 50, 100}) {
                frame.drawText(QRect(0, area.bottom() - area.height() * percent / 100 - 8,
                                     area.left() - 5, 16),
                               Qt::AlignRight | Qt::AlignVCenter,
                               QStringLiteral("%1%").arg(percent));
            }
            for (int minute = 0; minute <= 5; ++minute) {
                frame.drawText(area.right() - area.width() * minute / 5 - 10, rect().bottom() - 4,
                               QStringLiteral("-%1").arg(minute));
            }
        }
        QPainter painter(this);
        painter.drawPixmap(0, 0, axes_);
        if (samples_.empty()) {
            return;
        }
        // Each reading's lowest and highest share in each column, in one pass.
        const auto width = static_cast<std::size_t>(area.width());
        std::vector<std::array<Span, TERVEX_ANALOG_COUNT>> columns(width);
        for (auto &column : columns) {
            column.fill(Span{1.0, 0.0});
        }
        const double end = samples_.back().seconds;
        for (const Sample &sample : samples_) {
            const double age = (end - sample.seconds) / kSpanSeconds;
            const auto at = std::min(
                static_cast<std::size_t>((1.0 - age) * static_cast<double>(width)), width - 1);
            for (std::size_t i = 0; i < TERVEX_ANALOG_COUNT; ++i) {
                columns[at][i].low = std::min(columns[at][i].low, sample.shares[i]);
                columns[at][i].high = std::max(columns[at][i].high, sample.shares[i]);
            }
        }
        const double height = area.height() - 1;
        std::vector<QPoint> points;
        for (std::size_t i = 0; i < TERVEX_ANALOG_COUNT; ++i) {
            points.clear();
            for (std::size_t x = 0; x < width; ++x) {
                const Span &span = columns[x][i];
                if (span.low <= span.high) {
                    const int left = area.left() + static_cast<int>(x);
                    points.emplace_back(left, area.bottom() - static_cast<int>(span.low * height));
                    points.emplace_back(left, area.bottom() - static_cast<int>(span.high * height));
                }
            }
            painter.setPen(QPen(kReadingList[i].colour, 1));
            painter.drawPolyline(points.data(), static_cast<int>(points.size()));
        }
    }

private:
    struct Sample {
        double seconds;
        std::array<double, TERVEX_ANALOG_COUNT> shares;
    };
    struct Span {
        double low;
        double high;
    };
    std::deque<Sample> samples_;
    QPixmap axes_;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    WholePlot plot;
    constexpr int kFullPlot = 3000; // ten samples a second
    for (int i = 0; i < kFullPlot; ++i) {
        plot.add(i / 10.0, driftingReadings(i));
    }
    int sample = kFullPlot;
    QTimer twiceASecond;
    QObject::connect(&twiceASecond, &QTimer::timeout, [&] {
        sample += 5;
        plot.add(sample / 10.0, driftingReadings(sample));
    });
    twiceASecond.start(500);
    plot.show();
    return QApplication::exec();
}
