// The front panel's end of a program's live channel: finds the program, asks for the cards'
// state ten times a second, passes on what arrives and sends the changes made at the panel.
// Reconnects by itself when the program ends or none is running yet.
#pragma once

#include <optional>

#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

// Which program to follow: the newest one, the one with this process id, or a socket path.
struct PanelTarget {
    std::optional<qint64> pid;
    QString socketPath;
};

// $XDG_RUNTIME_DIR/wdg-sample, where programs' channels are; empty without a runtime directory.
QString channelDirectory();
// The sockets to try for `target`, newest first.
QStringList channelCandidates(const PanelTarget &target);

class PanelLink : public QObject {
    Q_OBJECT

public:
    explicit PanelLink(PanelTarget target, QObject *parent = nullptr);
    // The socket closes as it goes: nothing of this link hears of it any more.
    ~PanelLink() override { socket.disconnect(this); }
    PanelLink(const PanelLink &) = delete;
    PanelLink &operator=(const PanelLink &) = delete;

    void start();
    // Sets what card `card` senses ({"fan": false}, ...); dropped while not connected.
    void sendChange(int card, const QJsonObject &set);
    bool isConnected() const { return socket.state() == QLocalSocket::ConnectedState; }
    QString connectedPath() const { return connected ? socket.serverName() : QString(); }

    static constexpr int kStateIntervalMs = 100;
    static constexpr int kRetryIntervalMs = 1000;

signals:
    void stateReceived(const QJsonObject &state);
    void eventReceived(const QJsonObject &event);
    // An error line of the program's, such as a refused change.
    void errorReceived(const QString &text);
    // What the panel is doing: looking for a program, connected, or the program has ended.
    void statusChanged(const QString &text);

private:
    void tryNext();
    void onConnected();
    void onGone();
    void readLines();
    void askState();
    void sendLine(const QJsonObject &message);

    PanelTarget target;
    QLocalSocket socket;
    QTimer stateTimer;
    QTimer retryTimer;
    QStringList candidates;
    bool connected = false;
    bool awaitingState = false;
};
