// The front panel's plot repainted as a new sample moves it on by a pixel column: five minutes
// of the six readings at ten samples a second (3,000 samples) in a 900-pixel plot, the size the
// panel's bound is given for, then one sample a column (about 0.35 s of the program's time) and
// a repaint.
#include <benchmark/benchmark.h>

#include <QPixmap>

#include "DriftingReadings.h"
#include "panel/ReadingsPlot.h"

namespace {

void PlotRepaint(benchmark::State &state) {
    ReadingsPlot plot(nullptr);
    plot.resize(900, 140);
    int sample = 0;
    for (; sample < 3000; ++sample) {
        plot.add(sample / 10.0, driftingReadings(sample));
    }
    const double column = ReadingsPlot::kSpanSeconds / plot.plotArea().width();
    double seconds = sample / 10.0;
    // Painted into an image of its own, as the window's backing store would be.
    QPixmap canvas(plot.size());
    for (auto _ : state) {
        seconds += column;
        plot.add(seconds, driftingReadings(static_cast<int>(seconds * 10)));
        plot.render(&canvas);
    }
}
BENCHMARK(PlotRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
