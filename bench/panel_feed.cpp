// panel_feed SOCKET: plays a program's live channel for the front panel's benchmark. Each panel
// that connects first gets five minutes of state replies at once (two virtual cards, readings
// drifting, 3,000 samples), so that its plot is full from the start; then every state request
// is answered with the next tenth of a second.
#include <cmath>
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

#include "DriftingReadings.h"
#include "tervex.h"

namespace {

QJsonObject card(int number, int sample) {
    QJsonArray analog;
    for (const double reading : driftingReadings(sample)) {
        analog.append(reading);
    }
    QJsonArray pwm;
    for (int i = 0; i < TERVEX_PWM_CHANNEL_COUNT; ++i) {
        pwm.append(QJsonObject{{"duty", 128}, {"running", i == 1}});
    }
    return {{"card", number},
            {"kind", "virtual"},
            {"name", QStringLiteral("Bench card %1").arg(number)},
            {"led", "green"},
            {"watchdog", "running"},
            {"time_left", 1.0 + std::fmod(sample / 10.0, 1.0)},
            {"period_ms", 2000},
            {"reset_duration", 1.0},
            {"reset_held", false},
            {"pending_action", QJsonValue::Null},
            {"completed_actions", QJsonArray{}},
            {"completed_count", 0},
            {"inputs", 5},
            {"outputs", 9},
            {"pwm", pwm},
            {"tone", 0},
            {"adc_enabled", true},
            {"analog", analog},
            {"temperature", 38.0},
            {"fan", true},
            {"irq", false}};
}

QByteArray stateLine(int sample) {
    const QJsonObject reply{{"reply", "state"},
                            {"t", sample / 10.0},
                            {"pid", static_cast<qint64>(getpid())},
                            {"cards", QJsonArray{card(0, sample), card(1, sample)}}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n';
}

constexpr int kFullPlot = 3000;

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: panel_feed SOCKET\n");
        return 2;
    }
    QLocalServer server;
    QLocalServer::removeServer(QString::fromLocal8Bit(argv[1]));
    if (!server.listen(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "panel_feed: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    QObject::connect(&server, &QLocalServer::newConnection, [&server] {
        QLocalSocket *panel = server.nextPendingConnection();
        auto sample = std::make_shared<int>(0);
        QObject::connect(panel, &QLocalSocket::disconnected, panel, &QObject::deleteLater);
        for (; *sample < kFullPlot; ++*sample) {
            panel->write(stateLine(*sample));
        }
        QObject::connect(panel, &QLocalSocket::readyRead, panel, [panel, sample] {
            while (panel->canReadLine()) {
                if (panel->readLine().contains("\"state\"")) {
                    panel->write(stateLine((*sample)++));
                }
            }
        });
    });
    return QCoreApplication::exec();
}
