// panel_feed SOCKET [COUNT_FILE]: plays a program's live channel for the front panel's benchmark.
// Each panel that connects first gets five minutes of state replies at once (two virtual cards,
// readings drifting, 3,000 samples), so that its plot is full from the start; then every state
// request is answered with the readings of the moment, the program's time going on from there as
// the clock does. With COUNT_FILE, each request answered adds a line to it, so that the benchmark
// can tell how often its client asked.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include "FeedState.h"

namespace {

constexpr int kFullPlot = 3000;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: panel_feed SOCKET [COUNT_FILE]\n");
        return 2;
    }
    QFile counts;
    if (argc == 3) {
        counts.setFileName(QString::fromLocal8Bit(argv[2]));
        if (!counts.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            std::fprintf(stderr, "panel_feed: %s: %s\n", argv[2], qPrintable(counts.errorString()));
            return 1;
        }
    }
    QLocalServer server;
    QLocalServer::removeServer(QString::fromLocal8Bit(argv[1]));
    if (!server.listen(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "panel_feed: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&server, &counts] {
        QLocalSocket *panel = server.nextPendingConnection();
        QObject::connect(panel, &QLocalSocket::disconnected, panel, &QObject::deleteLater);
        for (int sample = 0; sample < kFullPlot; ++sample) {
            panel->write(stateLine(sample));
        }
        QElapsedTimer since;
        since.start();
        // A state request is the one line that names the state as a word.
        const QByteArray requestedState = QByteArray("\"") + tervex::kGetState + '"';
        QObject::connect(
            panel, &QLocalSocket::readyRead, panel, [panel, since, &counts, requestedState] {
                while (panel->canReadLine()) {
                    if (panel->readLine().contains(requestedState)) {
                        panel->write(
                            stateLine(kFullPlot + static_cast<int>(since.elapsed() / 100)));
                        if (counts.isOpen()) {
                            counts.write("state\n");
                        }
                    }
                }
            });
    });
    return QCoreApplication::exec();
}
