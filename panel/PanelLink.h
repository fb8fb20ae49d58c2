// The front panel's end of a program's live channel: finds the program, asks for the cards'
// state twice a second, passes on what arrives and sends the changes made at the panel.
// It trusts no server: the socket's folder must be this user's alone, the program at the other
// end must run as this user, a line may not pass the channel's limit, and a value the panel does
// not know is refused. Reconnects by itself when the program ends or none is running yet, and
// says which of these is so.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "panel/ChannelPlaces.h"
#include "panel/ChannelReader.h"

class PanelLink : public QObject {
    Q_OBJECT

public:
    explicit PanelLink(PanelTarget target, QObject *parent = nullptr);
    // The socket closes as it goes: nothing of this link hears of it any more.
    ~PanelLink() override { socket_.disconnect(this); }
    PanelLink(const PanelLink &) = delete;
    PanelLink &operator=(const PanelLink &) = delete;

    void start();
    // Sets what card `card` senses ({"fan": false}, ...); dropped while not connected.
    void sendChange(int card, const QJsonObject &set);
    bool isConnected() const { return connected_; }
    const PanelTarget &target() const { return chosen_; }
    QString connectedPath() const { return connected_ ? followed_ : QString(); }

    // Twice a second, as often as the plot is drawn; LED changes come as events in between.
    static constexpr int kStateIntervalMs = 500;
    static constexpr int kRetryIntervalMs = 1000;

signals:
    void stateReceived(const StateReply &state);
    void ledReceived(int card, const QString &colour);
    // An error line of the program's, such as a refused change.
    void errorReceived(const QString &text);
    // A line the panel did not take, and why.
    void lineRefused(const QString &why);
    // What the panel is doing: looking for a program, connected, refused, the program has ended.
    void statusChanged(const QString &text);

private:
    // A socket file the panel skips while it stays the same file: its program is gone, or it is
    // not to be trusted.
    struct Skipped {
        QString identity; // device, inode and change time of the file when it was skipped
        QString reason;
        bool stale; // its program has ended: passed over without a word
    };

    void tryNext();
    // tryNext() once the socket's signal has returned.
    void tryNextSoon();
    void onConnected();
    void onGone();
    void onError(QLocalSocket::LocalSocketError error);
    void readLines();
    void askState();
    void sendLine(const QByteArray &line);
    void skip(const QString &path, const QString &reason, bool stale);
    void refuse(const QString &path, const QString &reason);
    void waitForProgram();

    PanelTarget chosen_;
    QLocalSocket socket_;
    QTimer stateTimer_;
    QTimer retryTimer_;
    QStringList candidates_;
    QHash<QString, Skipped> skipped_;
    QString followed_;    // the socket of the connection, which outlives its end
    QString lastRefusal_; // why the last candidate was not followed
    QString lastError_;   // the program's last error line on this connection
    bool connected_ = false;
    bool awaitingState_ = false;
    bool refusedBefore_ = false; // the last connection ended with the program's refusal
};
