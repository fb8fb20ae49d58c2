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
    parser.addOptions({pid, socket});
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
    window.resize(900, 640);
    window.show();
    window.start();
    return QApplication::exec();
}
