// The six analog readings of a card over the last five minutes, each line scaled to its own
// range (the axis gives the share of it; each reading's range is in the plot's description).
// Cheap to watch: each line is drawn through at most two points per pixel column (the lowest and
// highest reading that fell in it), without antialiasing, over axes drawn once per size, and
// repainted about twice a second at most however often samples arrive.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include "tervex.h"

class ReadingsPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr int kReadings = TERVEX_ANALOG_COUNT;
    static constexpr double kSpanSeconds = 300.0;
    // Repaints come at least this far apart, about twice a second: a little under half a
    // second, so that samples of state replies asked for twice a second, one a little early,
    // each still show at once, in the same repaint of the window as the rest of their reply.
    static constexpr int kRepaintSpacingMs = 450;
    using Sample = std::array<double, kReadings>;

    explicit ReadingsPlot(QWidget *parent);

    // A sample at `seconds` of the program's time; older ones than the span are let go. It
    // shows at once unless the plot was repainted less than kRepaintSpacingMs ago, and then
    // as soon as that has passed.
    void add(double seconds, const Sample &values);
    std::size_t sampleCount() const { return samples.size(); }

    // A reading's lowest and highest share of its range (0 to 1) in one pixel column of the
    // plotting area; without samples there, a low above its high.
    struct Span {
        double low;
        double high;
    };
    using Column = std::array<Span, kReadings>;
    // The columns of the plotting area, oldest first, worked out in one pass over the samples.
    std::vector<Column> columns() const;
    // Where the lines are drawn, inside the axes.
    QRect plotArea() const;

    QSize sizeHint() const override { return {240, 110}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The axes' room around the plotting area, measured once per font: text shaping is dear.
    void measureMargins();
    // The background and axes, drawn again only when the size, font, palette or style change.
    void drawFrame();
    void drawAxes(QPainter &painter, const QRect &area) const;

    struct Timed {
        double seconds;
        Sample shares; // of each reading's range, 0 to 1
    };
    std::deque<Timed> samples;
    // Asks for the repaint that shows the samples so far, and notes when.
    void repaintSoon();

    QElapsedTimer lastRepaint;
    // Runs only while a sample waits for kRepaintSpacingMs to pass since the last repaint.
    QTimer delayedRepaint;
    QMargins margins;
    QPixmap frame;
};
