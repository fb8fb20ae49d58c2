// The front panel's plot repainted full: five minutes of the six readings at ten samples a
// second (3,000 samples) in a 900-pixel plot, the size the panel's bound is given for.
#include <benchmark/benchmark.h>

#include <cmath>

#include <QPixmap>

#include "panel/ReadingsPlot.h"

namespace {

void PlotRepaint(benchmark::State &state) {
    ReadingsPlot plot(nullptr);
    plot.resize(900, 140);
    for (int i = 0; i < 3000; ++i) {
        const double phase = i / 50.0;
        plot.add(i / 10.0, {36 + 3 * std::sin(phase), 40 + 5 * std::cos(phase),
                            12000 + 100 * std::sin(phase / 3), 3300 + 20 * std::cos(phase / 5),
                            700 + 50 * std::sin(phase * 2), 1200 + 400 * std::sin(phase / 7)});
    }
    // Painted into an image of its own, as the window's backing store would be.
    QPixmap canvas(plot.size());
    for (auto _ : state) {
        plot.render(&canvas);
    }
}
BENCHMARK(PlotRepaint)->Unit(benchmark::kMicrosecond);

} // namespace
