// The six analog readings of a card over the last minutes, each line scaled to its own range.
#pragma once

#include <array>
#include <deque>

#include <QWidget>

class ReadingsPlot : public QWidget {
    Q_OBJECT

public:
    static constexpr int kReadings = 6;
    static constexpr double kSpanSeconds = 300.0;
    using Sample = std::array<double, kReadings>;

    explicit ReadingsPlot(QWidget *parent);

    // A sample at `seconds` of the program's time; older ones than the span are let go.
    void add(double seconds, const Sample &values);
    void clear();
    std::size_t sampleCount() const { return samples.size(); }

    QSize sizeHint() const override { return {360, 140}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Timed {
        double seconds;
        Sample values;
    };
    std::deque<Timed> samples;
};
