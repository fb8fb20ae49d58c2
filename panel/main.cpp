// wdg-virtual-card: the front panel of the virtual cards of a running wdg-sample.
#include <cstdio>

#include <QApplication>

#include "cli/PanelCommandLine.h"
#include "panel/PanelWindow.h"
#include "shell/CloseOnSignals.h"

int main(int argc, char **argv) {
    const auto options = readPanelCommandLine(argc, argv);
    // An int here is the exit status, returned before any QApplication is made.
    if (const int *status = std::get_if<int>(&options)) {
        return *status;
    }
    const auto &chosen = std::get<PanelOptions>(options);
    QApplication app(argc, argv);
    // Its socket notifier needs the application object, so it comes after app; as a local it is
    // also destroyed before app.
    const CloseOnSignals closeOnSignals;
    QApplication::setApplicationName(QStringLiteral("wdg-virtual-card"));

    PanelWindow window(PanelTarget{chosen.pid, chosen.socketPath});
    if (chosen.printLed) {
        QObject::connect(&window, &PanelWindow::ledShown, [](int card, const QString &text) {
            std::printf("card %d: %s\n", card, text.toUtf8().constData());
            // Into a pipe or file stdout is buffered in blocks, so without the flush a reader
            // would get the lines late.
            std::fflush(stdout);
        });
    }
    window.placeBesideMainWindow();
    window.show();
    window.start();
    return QApplication::exec();
}
