#include "panel/PanelLink.h"

#include <QFileInfo>
#include <QJsonDocument>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "channel_protocol.h"

namespace {

// A message as the line that carries it.
QByteArray lineOf(const QJsonObject &message) {
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

// The longest line the panel buffers: the longest the library sends, and its line end.
constexpr auto kMaxLineBytes = static_cast<qint64>(tervex::kChannelReplyMaxBytes) + 2;

// What makes a file the same file while it stays: a program that starts again at the same path
// makes a new socket.
QString identityOf(const QString &path) {
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return {};
    }
    return QStringLiteral("%1:%2:%3.%4")
        .arg(info.st_dev)
        .arg(info.st_ino)
        .arg(info.st_ctim.tv_sec)
        .arg(info.st_ctim.tv_nsec);
}

// Why the folder holding a channel is not to be trusted, by the rule the library creates its
// channel by: a folder others may write in lets them put a socket of theirs where the panel
// looks.
QString folderProblem(const QString &folder) {
    return escapedText(QString::fromStdString(
        tervex::channelFolderProblem(QFile::encodeName(folder).toStdString(), geteuid())));
}

QString programOf(const QString &path) {
    const auto pid = channelPid(path);
    return pid ? QStringLiteral("the program of process %1").arg(*pid)
               : QStringLiteral("the program at ") + escapedText(path);
}

} // namespace

PanelLink::PanelLink(PanelTarget target, QObject *parent)
    : QObject(parent), chosen_(std::move(target)) {
    stateTimer_.setInterval(kStateIntervalMs);
    retryTimer_.setInterval(kRetryIntervalMs);
    retryTimer_.setSingleShot(true);
    socket_.setReadBufferSize(kMaxLineBytes);
    connect(&stateTimer_, &QTimer::timeout, this, &PanelLink::askState);
    connect(&retryTimer_, &QTimer::timeout, this, &PanelLink::start);
    connect(&socket_, &QLocalSocket::connected, this, &PanelLink::onConnected);
    connect(&socket_, &QLocalSocket::disconnected, this, &PanelLink::onGone);
    connect(&socket_, &QLocalSocket::errorOccurred, this, &PanelLink::onError);
    connect(&socket_, &QLocalSocket::readyRead, this, &PanelLink::readLines);
}

void PanelLink::start() {
    candidates_ = channelCandidates(chosen_);
    lastRefusal_.clear();
    tryNext();
}

void PanelLink::skip(const QString &path, const QString &reason, bool stale) {
    skipped_.insert(path, {identityOf(path), reason, stale});
}

// The status names the newest program refused.
void PanelLink::refuse(const QString &path, const QString &reason) {
    if (lastRefusal_.isEmpty()) {
        lastRefusal_ = QStringLiteral("Refused ") + programOf(path) + QStringLiteral(": ") + reason;
    }
}

void PanelLink::tryNext() {
    socket_.abort();
    while (!candidates_.isEmpty()) {
        const QString path = candidates_.takeFirst();
        const auto found = skipped_.constFind(path);
        QString problem;
        if (found != skipped_.constEnd() && found->identity == identityOf(path)) {
            // A stale socket is passed over quietly; a refusal is said.
            if (found->stale) {
                continue;
            }
            problem = found->reason;
        } else {
            // The default folder by the library's rule; a path of the user's choice is theirs to
            // place, and its program is checked once connected.
            const QString folder = QFileInfo(path).absolutePath();
            if (folder == channelDirectory() && QFileInfo(path).exists()) {
                problem = folderProblem(folder);
            }
        }
        if (problem.isEmpty()) {
            socket_.connectToServer(path);
            return;
        }
        refuse(path, problem);
    }
    waitForProgram();
}

void PanelLink::waitForProgram() {
    if (!lastRefusal_.isEmpty()) {
        emit statusChanged(lastRefusal_ + QStringLiteral("; looking again every second"));
    } else if (const QString off = channelOffReason(chosen_.pid);
               !off.isEmpty() && chosen_.socketPath.isEmpty()) {
        emit statusChanged(off);
    } else if (chosen_.pid) {
        emit statusChanged(
            QStringLiteral("No program with process id %1 is running: waiting").arg(*chosen_.pid));
    } else {
        emit statusChanged(QStringLiteral("No program is running: waiting for one"));
    }
    retryTimer_.start();
}

void PanelLink::onError(QLocalSocket::LocalSocketError error) {
    if (connected_) {
        return;
    }
    // A socket file whose program is gone refuses: it is not tried again until it changes.
    if (error == QLocalSocket::ConnectionRefusedError) {
        skip(socket_.serverName(), QStringLiteral("its program has ended"), true);
    }
    tryNextSoon();
}

// The socket reports an error or a connection from inside its own work, which it goes on with
// once the handler returns: after an error it closes itself. The next candidate is tried after
// that, or the socket would close the connection just made to it.
void PanelLink::tryNextSoon() {
    QMetaObject::invokeMethod(this, &PanelLink::tryNext, Qt::QueuedConnection);
}

void PanelLink::onConnected() {
    const QString path = socket_.serverName();
    ucred peer{};
    socklen_t size = sizeof peer;
    const auto fd = static_cast<int>(socket_.socketDescriptor());
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != geteuid()) {
        skip(path,
             QStringLiteral("it runs as user %1, not as this user (%2)")
                 .arg(peer.uid)
                 .arg(geteuid()),
             false);
        refuse(path, skipped_.value(path).reason);
        tryNextSoon();
        return;
    }
    connected_ = true;
    followed_ = path;
    awaitingState_ = false;
    lastError_.clear();
    // After a refusal the status keeps saying why until the program takes the panel.
    if (!refusedBefore_) {
        emit statusChanged(
            QStringLiteral("Connected to %1: waiting for its cards").arg(programOf(path)));
    }
    askState();
    stateTimer_.start();
}

void PanelLink::onGone() {
    if (!connected_) {
        return;
    }
    readLines();
    connected_ = false;
    stateTimer_.stop();
    const QString path = followed_;
    const bool stillThere = QFileInfo::exists(path);
    // A program that closes the connection while its socket stays says why in its last error
    // line (too many tools, ...): it still runs. A refusal again that came without its line
    // (cut by a reset) leaves the last one said.
    if (stillThere && !lastError_.isEmpty()) {
        refusedBefore_ = true;
        emit statusChanged(QStringLiteral("Closed by ") + programOf(path) + QStringLiteral(": ") +
                           lastError_ + QStringLiteral("; trying again every second"));
    } else if (!(stillThere && refusedBefore_)) {
        refusedBefore_ = false;
        emit statusChanged(QStringLiteral("The program has ended: waiting for the next one"));
    }
    retryTimer_.start();
}

// The program answers inside its own card library calls: one request at a time, so that a
// program that is busy does not find a pile of them.
void PanelLink::askState() {
    if (!awaitingState_) {
        awaitingState_ = true;
        static const QByteArray request =
            lineOf({{QLatin1String(tervex::kKeyGet), QLatin1String(tervex::kGetState)}});
        sendLine(request);
    }
}

void PanelLink::sendChange(int card, const QJsonObject &set) {
    if (isConnected()) {
        sendLine(lineOf(
            {{QLatin1String(tervex::kKeyCard), card}, {QLatin1String(tervex::kKeySet), set}}));
    }
}

void PanelLink::sendLine(const QByteArray &line) {
    socket_.write(line);
    socket_.flush();
}

void PanelLink::readLines() {
    while (connected_ && socket_.canReadLine()) {
        QByteArray text = socket_.readLine();
        text.chop(text.endsWith("\r\n") ? 2 : 1);
        const ChannelLine line = readChannelLine(text);
        switch (line.kind) {
        case ChannelLine::Kind::State:
            awaitingState_ = false;
            refusedBefore_ = false;
            emit stateReceived(line.state);
            break;
        case ChannelLine::Kind::Led:
            emit ledReceived(line.card, line.text);
            break;
        case ChannelLine::Kind::Error:
            lastError_ = line.text;
            emit errorReceived(line.text);
            break;
        case ChannelLine::Kind::Refused:
            awaitingState_ = false;
            emit lineRefused(line.text);
            break;
        case ChannelLine::Kind::Other:
            break;
        }
    }
    // A full buffer without a line break: the line is longer than any the channel sends.
    if (connected_ && socket_.bytesAvailable() >= kMaxLineBytes && !socket_.canReadLine()) {
        connected_ = false;
        stateTimer_.stop();
        const QString path = followed_;
        socket_.abort();
        emit statusChanged(QStringLiteral("Disconnected from %1: it sent a line longer than %2 "
                                          "bytes; trying again every second")
                               .arg(programOf(path))
                               .arg(tervex::kChannelReplyMaxBytes));
        retryTimer_.start();
    }
}
