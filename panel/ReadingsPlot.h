// The six analog readings of a card over the last five minutes, each line scaled to its own
// range (the axis gives the share of it; each reading's range is in the plot's description).
// Cheap to watch: each line is drawn through at most two points per pixel column (the lowest and
// highest reading that fell in it), without antialiasing, and repainted at most twice a second
// however often samples arrive.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include <QTimer>
#include <QWidget>

class ReadingsPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr int kReadings = 6;
    static constexpr double kSpanSeconds = 300.0;
    static constexpr int kRepaintIntervalMs = 500;
    using Sample = std::array<double, kReadings>;

    explicit ReadingsPlot(QWidget *parent);

    // A sample at `seconds` of the program's time; older ones than the span are let go.
    void add(double seconds, const Sample &values);
    void clear();
    std::size_t sampleCount() const { return samples.size(); }

    // Reading `reading`'s lowest and highest share of its range (0 to 1) in each pixel column
    // of the plotting area, oldest first; a column without samples holds a low above its high.
    struct Column {
        double low;
        double high;
    };
    std::vector<Column> columns(int reading) const;
    // Where the lines are drawn, inside the axes.
    QRect plotArea() const;

    QSize sizeHint() const override { return {240, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The axes' room around the plotting area, measured once per font: text shaping is dear.
    void measureMargins();
    void drawAxes(QPainter &painter, const QRect &area) const;

    struct Timed {
        double seconds;
        Sample values;
    };
    std::deque<Timed> samples;
    QTimer repaintTimer;
    bool changed = false;
    QMargins margins;
};
