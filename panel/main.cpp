// wdg-virtual-card: the front panel of the virtual cards of a running wdg-sample.
#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>

#include "panel/PanelWindow.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wdg-virtual-card"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows and drives the virtual cards of a running wdg-sample"));
    parser.addHelpOption();
    const QCommandLineOption pid(QStringLiteral("pid"),
                                 QStringLiteral("Follow the program with this process id."),
                                 QStringLiteral("id"));
    const QCommandLineOption socket(
        QStringLiteral("socket"),
        QStringLiteral("Follow the program whose channel is at this path (TERVEX_SIM_CHANNEL)."),
        QStringLiteral("path"));
    const QCommandLineOption printLed(
        QStringLiteral("print-led"),
        QStringLiteral("Print each colour a card's LED lamp shows as it changes, one line each "
                       "(\"card 0: LED: cyan\"), for scripts that follow the panel."));
    parser.addOptions({pid, socket, printLed});
    parser.process(app);

    PanelTarget target;
    target.socketPath = parser.value(socket);
    if (parser.isSet(pid)) {
        bool ok = false;
        target.pid = parser.value(pid).toLongLong(&ok);
        if (!ok || *target.pid <= 0) {
            std::fprintf(stderr, "wdg-virtual-card: --pid needs a process id\n");
            return 2;
        }
    }
    PanelWindow window(target);
    if (parser.isSet(printLed)) {
        QObject::connect(&window, &PanelWindow::ledShown, [](int card, const QString &text) {
            std::printf("card %d: %s\n", card, text.toUtf8().constData());
            std::fflush(stdout);
        });
    }
    window.placeBesideMainWindow();
    window.show();
    window.start();
    return QApplication::exec();
}
