// One analog reading of a card over the last five minutes, the one chosen of the six: against a
// scale in its own unit that fits what it read, over a time axis in minutes, growing with the
// room it is given. Cheap to watch: the line is drawn through at most two points per pixel
// column (the lowest and highest reading that fell in it), without antialiasing, over axes drawn
// once per size and scale. The columns are kept as samples arrive (a column spans a fixed
// stretch of the program's time), and the plot is repainted only when a sample moved a pixel,
// about twice a second at most however often samples arrive.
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

    // A sample of all six readings (as AI_ReadAll gives them) at `seconds` of the program's
    // time; older ones than the span are let go. If it changes the picture, it shows at once
    // unless the plot was repainted less than kRepaintSpacingMs ago, and then as soon as that
    // has passed.
    void add(double seconds, const Sample &values);
    std::size_t sampleCount() const { return samples_.size(); }

    // The reading plotted, by its place in AI_ReadAll's order; its line is drawn anew from the
    // samples so far.
    void setReading(std::size_t index);
    std::size_t reading() const { return chosen_; }

    // The reading's lowest and highest value, as the window shows it, in one pixel column of
    // the plotting area; without samples there, a low above its high.
    struct Span {
        double low;
        double high;
        bool holdsNone() const { return low > high; }
    };
    using Column = Span;
    // The columns of the plotting area, oldest first.
    const std::deque<Column> &columns() const { return shown_; }
    // Where the line is drawn, inside the axes.
    QRect plotArea() const;

    // The value axis: from low to high with a label every step, each written with `decimals`.
    struct Scale {
        double low = 0;
        double high = 1;
        double step = 1;
        int decimals = 0;
        bool operator==(const Scale &) const = default;
    };
    // The scale that holds every value of the columns of `reading`, in steps of 1, 2 or 5 times
    // a power of ten, at least as wide as the reading's smallest span (so that a steady reading
    // does not magnify its last digit); the reading's range while no sample is shown.
    static Scale scaleFor(const std::deque<Column> &columns, std::size_t reading);
    // The scale of the picture last drawn.
    const Scale &drawnScale() const { return scale_; }

    QSize sizeHint() const override { return {240, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The axes' room around the plotting area, measured once per font: text shaping is dear.
    void measureMargins();
    // The background and axes, drawn again only when the size, scale, font, palette or style
    // change.
    void drawFrame();
    void drawAxes(QPainter &painter, const QRect &area) const;
    // What the plot tells a screen reader: the reading, its unit and the scale.
    void describe();

    struct Timed {
        double seconds;
        Sample values; // as the window shows them (less a reading's offset)
    };
    std::deque<Timed> samples_;
    std::size_t chosen_ = 0;

    // The columns again from the samples if the plotting area's width is not theirs, or
    // `always`.
    void fitColumns(bool always = false);
    // Takes a sample into its column, the newest, after the columns move on to it if it begins
    // a new one; true if that changed a pixel or needs another scale.
    bool takeIntoColumns(const Timed &sample);
    // The stretch of the program's time a column spans, and the number since 0 of the newest
    // column shown (the rightmost).
    double columnSeconds_ = 0.0;
    long long newestColumn_ = 0;
    std::deque<Column> shown_;
    Scale scale_;
    // A value's pixel row, counted up from the plotting area's bottom.
    int rowOf(double value) const;

    // Asks for the repaint that shows the samples so far, and notes when.
    void repaintSoon();
    // Shows the samples so far at once, or once kRepaintSpacingMs has passed since the last
    // repaint.
    void scheduleRepaint();

    QElapsedTimer lastRepaint_;
    // Runs only while a sample waits for kRepaintSpacingMs to pass since the last repaint.
    QTimer delayedRepaint_;
    QMargins margins_;
    QPixmap frame_;
    // The plotting area with its line, drawn again only from the first column that changed:
    // a new sample usually changes the newest column, and moving on by a column moves the rest.
    void drawLines();
    // The first column whose line reaches into `column`: the nearest before it with samples.
    int lineStart(int column) const;
    QPixmap lines_;
    int staleFrom_ = 0;  // the first column to draw again; the width once all are drawn
    int scrolledBy_ = 0; // columns the picture moved on since it was drawn
};
