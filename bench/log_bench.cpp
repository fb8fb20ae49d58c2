// The two log operations at stored logs of 10 KB, 1 MB and 10 MB, each with the repaint it
// causes: AddCardLog to the selected card, whose view shows the stored log and takes the new
// message alone, and the card switch, which shows the whole log of the new card.
#include <benchmark/benchmark.h>

#include <QComboBox>

#include "app/MainUnit.h"
#include "bench/BenchWindow.h"
#include "tests/FormControls.h"

namespace {

// Messages per repetition: about 10 KB, so the smallest log stays within twice its size.
constexpr benchmark::IterationCount kAddedMessages = 200;

void AddCardLog(benchmark::State &state) {
    const auto form = quietWindow();
    const int32_t card = form->selectedCard();
    giveLog(*form, card, state.range(0));
    const QString message = QStringLiteral("Petting watchdog, pet 4 of 5... @12:00:01 PM");

    for (auto _ : state) {
        form->AddCardLog(card, message);
        paintPending();
    }
}

BENCHMARK(AddCardLog)
    ->ArgName("log_chars")
    ->Arg(kSmallLog)
    ->Arg(kMediumLog)
    ->Arg(kLargeLog)
    ->Iterations(kAddedMessages)
    ->Unit(benchmark::kMicrosecond);

void selectOther(const TMainForm &form, const FormControls &ui) {
    // As a choice in the list: the change handler runs on the combo box's activation.
    const int other = 1 - form.selectedCard();
    ui.CardCombo->setCurrentIndex(other);
    emit ui.CardCombo->activated(other);
    paintPending();
}

// Both cards hold logs of the same size and have been shown once, as when the user goes back
// and forth between them; each iteration selects the other one.
void CardSwitch(benchmark::State &state) {
    const auto form = quietWindow();
    giveLog(*form, 1, state.range(0));
    giveLog(*form, 0, state.range(0));
    const FormControls ui(*form);
    selectOther(*form, ui);
    selectOther(*form, ui);

    for (auto _ : state) {
        selectOther(*form, ui);
    }
}

BENCHMARK(CardSwitch)
    ->ArgName("log_chars")
    ->Arg(kSmallLog)
    ->Arg(kMediumLog)
    ->Arg(kLargeLog)
    ->Unit(benchmark::kMicrosecond);

} // namespace
