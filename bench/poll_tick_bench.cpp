// One tick of PollTime with both readings switched on, at several sizes of the selected card's
// log (the tick touches the outputs, inputs and readings only, so its cost stays flat), and
// with both off, the tick of the unattended window.
#include <cstdio>

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QString>
#include <QTimer>

#include "app/Application.h"
#include "app/MainUnit.h"

namespace {

// A log of at least `chars` characters, made of log messages.
QString logOf(qint64 chars) {
    const QString message = QStringLiteral("12:00:00 PM: Watchdog petted (1).\r\n\r\n");
    QString log;
    log.reserve(chars + message.size());
    while (log.size() < chars) {
        log += message;
    }
    return log;
}

void PollTick(benchmark::State &state) {
    TMainForm form;
    // Only the ticks below run: no timer of the window's own adds to them.
    form.PollTime->stop();
    const int32_t card = form.selectedCard();
    form.CardData[static_cast<size_t>(card)].Log = logOf(state.range(0));
    form.ShowCardLog();
    form.show();
    const bool readings = state.range(1) != 0;
    form.DICheck->setChecked(readings);
    form.ADCCheck->setChecked(readings);

    for (auto _ : state) {
        form.PollTimeTimer();
    }
}

BENCHMARK(PollTick)
    ->ArgNames({"log_chars", "readings"})
    ->ArgsProduct({{0, 1 << 20, 10 << 20}, {1}})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond);

// The offscreen platform notes on every shown window that it ignores size hints; the note
// would interleave with the results.
void dropPlatformNotes(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    if (!text.contains(QLatin1String("propagateSizeHints"))) {
        std::fputs(qPrintable(qFormatLogMessage(type, context, text) + QLatin1Char('\n')), stderr);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(dropPlatformNotes);
    TApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
