// Building and closing the program's window in process, and the number of widgets in it (the
// counter the start-up figures compare with the baseline window).
#include <benchmark/benchmark.h>

#include <QWidget>

#include "app/MainUnit.h"

namespace {

void BuildWindow(benchmark::State &state) {
    qsizetype widgets = 0;
    for (auto _ : state) {
        TMainForm form;
        widgets = form.findChildren<QWidget *>().size();
    }
    state.counters["widgets"] = static_cast<double>(widgets);
}

BENCHMARK(BuildWindow)->Unit(benchmark::kMillisecond);

} // namespace
