// The front panel's plot repainted as new samples repaint it: five minutes of the six readings at
// ten samples a second (3,000 samples) in a 900-pixel plot, the size the panel's bound is given
// for; the axes, drawn at the first repaint, are copied at the others.
#include <benchmark/benchmark.h>

#include <QPixmap>

#include "DriftingReadings.h"
#include "panel/ReadingsPlot.h"

namespace {

void PlotRepaint(benchmark::State &state) {
    ReadingsPlot plot(nullptr);
    plot.resize(900, 140);
    for (int i = 0; i < 3000; ++i) {
        plot.add(i / 10.0, driftingReadings(i));
    }
    // Painted into an image of its own, as the window's backing store would be.
    QPixmap canvas(plot.size());
    for (auto _ : state) {
        plot.render(&canvas);
    }
}
BENCHMARK(PlotRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
