// wdg-virtual-card: the front panel of the virtual cards of a running wdg-sample.
#include <cstdio>
#include <optional>

#include <QApplication>
#include <QTextStream>

#include "cli/DisplayCheck.h"
#include "cli/PanelCommandLine.h"
#include "panel/PanelWindow.h"
#include "shell/CloseOnSignals.h"

int main(int argc, char **argv) {
    const auto options = readPanelCommandLine(argc, argv);
    if (const int *status = std::get_if<int>(&options)) {
        return *status;
    }
    const auto &chosen = std::get<PanelOptions>(options);
    const QString name = QStringLiteral("wdg-virtual-card");
    {
        // The block ends the stream, and so flushes it, before QApplication is made.
        QTextStream err(stderr);
        if (const auto status = refuseWithoutDisplay(name, err)) {
            return *status;
        }
    }
    // Held in an optional so that reset() can end the guard as soon as QApplication stands, not at
    // the end of main.
    std::optional<PlatformStartGuard> platformStart(std::in_place, name);
    QApplication app(argc, argv);
    platformStart.reset();
    // Needs the application object, so it comes after it; made before the window, it also outlives
    // it.
    const CloseOnSignals closeOnSignals;
    QApplication::setApplicationName(name);

    PanelWindow window(PanelTarget{chosen.pid, chosen.socketPath});
    if (chosen.printLed) {
        QObject::connect(&window, &PanelWindow::ledShown, [](int card, const QString &text) {
            std::printf("card %d: %s\n", card, text.toUtf8().constData());
            // Into a pipe or file, stdout is buffered in blocks: without this a reader would get
            // the lines late.
            std::fflush(stdout);
        });
    }
    window.placeBesideMainWindow();
    window.show();
    window.start();
    return QApplication::exec();
}
