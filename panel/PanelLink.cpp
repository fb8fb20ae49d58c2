#include "panel/PanelLink.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>

#include "cardlib/channel/protocol/channel_protocol.h"

QString channelDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString()
                             : runtime + QLatin1Char('/') + QLatin1String(tervex::kChannelFolder);
}

QStringList channelCandidates(const PanelTarget &target) {
    if (!target.socketPath.isEmpty()) {
        return {target.socketPath};
    }
    const QString directory = channelDirectory();
    if (directory.isEmpty()) {
        return {};
    }
    if (target.pid) {
        return {directory + QLatin1Char('/') + QLatin1String(tervex::kChannelPrefix) +
                QString::number(*target.pid) + QLatin1String(tervex::kChannelSuffix)};
    }
    const QString pattern = QLatin1String(tervex::kChannelPrefix) + QLatin1Char('*') +
                            QLatin1String(tervex::kChannelSuffix);
    QFileInfoList sockets =
        QDir(directory).entryInfoList({pattern}, QDir::System | QDir::Files, QDir::Time);
    QStringList paths;
    for (const QFileInfo &socket : sockets) {
        paths << socket.filePath();
    }
    return paths;
}

PanelLink::PanelLink(PanelTarget chosen, QObject *parent)
    : QObject(parent), target(std::move(chosen)) {
    stateTimer.setInterval(kStateIntervalMs);
    retryTimer.setInterval(kRetryIntervalMs);
    retryTimer.setSingleShot(true);
    connect(&stateTimer, &QTimer::timeout, this, &PanelLink::askState);
    connect(&retryTimer, &QTimer::timeout, this, &PanelLink::start);
    connect(&socket, &QLocalSocket::connected, this, &PanelLink::onConnected);
    connect(&socket, &QLocalSocket::disconnected, this, &PanelLink::onGone);
    connect(&socket, &QLocalSocket::errorOccurred, this, [this] {
        if (!connected) {
            tryNext();
        }
    });
    connect(&socket, &QLocalSocket::readyRead, this, &PanelLink::readLines);
}

void PanelLink::start() {
    candidates = channelCandidates(target);
    tryNext();
}

void PanelLink::tryNext() {
    socket.abort();
    if (candidates.isEmpty()) {
        if (target.pid) {
            emit statusChanged(QStringLiteral("No program with process id %1 is running: waiting")
                                   .arg(*target.pid));
        } else {
            emit statusChanged(QStringLiteral("No program is running: waiting for one"));
        }
        retryTimer.start();
        return;
    }
    socket.connectToServer(candidates.takeFirst());
}

void PanelLink::onConnected() {
    connected = true;
    awaitingState = false;
    emit statusChanged(QStringLiteral("Connected: waiting for the program's cards"));
    askState();
    stateTimer.start();
}

void PanelLink::onGone() {
    if (!connected) {
        return;
    }
    connected = false;
    stateTimer.stop();
    emit statusChanged(QStringLiteral("The program has ended: waiting for the next one"));
    retryTimer.start();
}

// The program answers inside its own card library calls: one request at a time, so that a
// program that is busy does not find a pile of them.
void PanelLink::askState() {
    if (!awaitingState) {
        awaitingState = true;
        sendLine({{QStringLiteral("get"), QStringLiteral("state")}});
    }
}

void PanelLink::sendChange(int card, const QJsonObject &set) {
    if (isConnected()) {
        sendLine({{QStringLiteral("card"), card}, {QStringLiteral("set"), set}});
    }
}

void PanelLink::sendLine(const QJsonObject &message) {
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    socket.flush();
}

void PanelLink::readLines() {
    while (socket.canReadLine()) {
        const QJsonObject line = QJsonDocument::fromJson(socket.readLine()).object();
        if (line.contains(QStringLiteral("event"))) {
            emit eventReceived(line);
        } else if (line.value(QStringLiteral("reply")) == QStringLiteral("state")) {
            awaitingState = false;
            emit stateReceived(line);
        } else if (line.contains(QStringLiteral("error"))) {
            emit errorReceived(line.value(QStringLiteral("error")).toString());
        }
    }
}
