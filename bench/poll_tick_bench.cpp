// One tick of PollTime with both readings switched on, at several sizes of the selected card's
// log (the tick touches the outputs, inputs and readings only, so its cost stays flat), and
// with both off, the tick of the unattended window. Each tick includes the repaint it causes.
#include <benchmark/benchmark.h>

#include <QCheckBox>

#include "app/MainUnit.h"
#include "bench/BenchWindow.h"
#include "tests/FormControls.h"
#include "tests/TimerTick.h"

namespace {

void PollTick(benchmark::State &state) {
    const auto form = quietWindow();
    giveLog(*form, form->selectedCard(), state.range(0));
    const FormControls ui(*form);
    const bool readings = state.range(1) != 0;
    ui.DICheck->setChecked(readings);
    ui.ADCCheck->setChecked(readings);
    paintPending();

    for (auto _ : state) {
        deliverTick(ui.PollTime);
        paintPending();
    }
}

BENCHMARK(PollTick)
    ->ArgNames({"log_chars", "readings"})
    ->ArgsProduct({{kSmallLog, kMediumLog, kLargeLog}, {1}})
    ->Args({kSmallLog, 0})
    ->Unit(benchmark::kMicrosecond);

} // namespace
