// The six analog readings of a card over the last five minutes, each line scaled to its own
// range (the axis gives the share of it; each reading's range is in the plot's description).
// Cheap to watch: each line is drawn through at most two points per pixel column (the lowest and
// highest reading that fell in it), without antialiasing, over axes drawn once per size. The
// columns are kept as samples arrive (a column spans a fixed stretch of the program's time), and
// the plot is repainted only when a sample moved a pixel, about twice a second at most however
// often samples arrive.
#pragma once

#include <array>
#include <deque>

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

    // A sample at `seconds` of the program's time; older ones than the span are let go. If it
    // changes the picture, it shows at once unless the plot was repainted less than
    // kRepaintSpacingMs ago, and then as soon as that has passed.
    void add(double seconds, const Sample &values);
    std::size_t sampleCount() const { return samples.size(); }

    // A reading's lowest and highest share of its range (0 to 1) in one pixel column of the
    // plotting area; without samples there, a low above its high.
    struct Span {
        double low;
        double high;
        bool holdsNone() const { return low > high; }
    };
    using Column = std::array<Span, kReadings>;
    // The columns of the plotting area, oldest first.
    const std::deque<Column> &columns() const { return shown; }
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

    // The columns again from the samples if the plotting area's width is not theirs.
    void fitColumns();
    // Takes a sample into its column, the newest, after the columns move on to it if it begins
    // a new one; true if that changed a pixel.
    bool takeIntoColumns(const Timed &sample);
    // The stretch of the program's time a column spans, and the number since 0 of the newest
    // column shown (the rightmost).
    double columnSeconds = 0.0;
    long long newestColumn = 0;
    std::deque<Column> shown;
    // A share's pixel row, counted up from the plotting area's bottom.
    int rowOf(double share) const;

    // Asks for the repaint that shows the samples so far, and notes when.
    void repaintSoon();
    // Shows the samples so far at once, or once kRepaintSpacingMs has passed since the last
    // repaint.
    void scheduleRepaint();

    QElapsedTimer lastRepaint;
    // Runs only while a sample waits for kRepaintSpacingMs to pass since the last repaint.
    QTimer delayedRepaint;
    QMargins margins;
    QPixmap frame;
    // The plotting area with its lines, drawn again only from the first column that changed:
    // a new sample usually changes the newest column, and moving on by a column moves the rest.
    void drawLines();
    // The first column whose lines reach into `column`: the nearest before it with samples,
    // each reading's line taken.
    int lineStart(int column) const;
    QPixmap lines;
    int staleFrom = 0;  // the first column to draw again; the width once all are drawn
    int scrolledBy = 0; // columns the picture moved on since it was drawn
};
