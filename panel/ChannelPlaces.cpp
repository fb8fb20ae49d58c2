#include "panel/ChannelPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include "channel_protocol.h"
#include "panel/ChannelReader.h"

namespace {

const QString &programName() {
    static const QString name = QStringLiteral("wdg-sample");
    return name;
}

// The variables of a process of this user, read from /proc; empty when it cannot be read.
QHash<QString, QString> environmentOf(const QString &pid) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
    QHash<QString, QString> variables;
    if (!file.open(QIODevice::ReadOnly)) {
        return variables;
    }
    for (const QByteArray &entry : file.readAll().split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0) {
            variables.insert(QString::fromLocal8Bit(entry.left(equals)),
                             QString::fromLocal8Bit(entry.mid(equals + 1)));
        }
    }
    return variables;
}

} // namespace

QString channelDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString()
                             : QFile::decodeName(QByteArray::fromStdString(
                                   tervex::channelFolderIn(runtime.toStdString())));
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
        return {directory + QLatin1Char('/') +
                QString::fromStdString(tervex::channelSocketName(static_cast<long>(*target.pid)))};
    }
    const QString pattern = QLatin1String(tervex::kChannelPrefix) + QLatin1Char('*') +
                            QLatin1String(tervex::kChannelSuffix);
    QStringList paths;
    for (const QFileInfo &socket :
         QDir(directory).entryInfoList({pattern}, QDir::System | QDir::Files, QDir::Time)) {
        paths << socket.filePath();
    }
    return paths;
}

std::optional<qint64> channelPid(const QString &socketPath) {
    static const QRegularExpression name(
        QStringLiteral("^%1([1-9][0-9]{0,9})%2$")
            .arg(QRegularExpression::escape(QLatin1String(tervex::kChannelPrefix)),
                 QRegularExpression::escape(QLatin1String(tervex::kChannelSuffix))));
    const QRegularExpressionMatch match = name.match(QFileInfo(socketPath).fileName());
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1).toLongLong();
}

QString channelOffReason(std::optional<qint64> pid) {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        return QStringLiteral("The live channel is off: there is no XDG_RUNTIME_DIR (as for root "
                              "from a shell), where programs make their channel; --socket "
                              "follows one made at TERVEX_SIM_CHANNEL's path");
    }
    const QFileInfoList processes =
        pid ? QFileInfoList{QFileInfo(QStringLiteral("/proc/%1").arg(*pid))}
            : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &process : processes) {
        const QString number = process.fileName();
        if (number.front() < QLatin1Char('1') || number.front() > QLatin1Char('9') ||
            !process.exists() || process.ownerId() != geteuid()) {
            continue;
        }
        QFile comm(process.filePath() + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) ||
            QString::fromLocal8Bit(comm.readAll()).trimmed() != programName()) {
            continue;
        }
        // Looking for any program, only one of this session would have made its channel where
        // the panel looks; a program chosen by its process id is told of wherever its channel
        // is.
        const QHash<QString, QString> environment = environmentOf(number);
        const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
        const QString ours = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (!pid && runtime != ours) {
            continue;
        }
        const QString program = QStringLiteral("%1 (process %2)").arg(programName(), number);
        const QString followIt = QStringLiteral(": follow it with --socket");
        const QString channelKey = QStringLiteral("TERVEX_SIM_CHANNEL");
        if (environment.contains(channelKey)) {
            const QString chosen = environment.value(channelKey);
            if (chosen.isEmpty() || chosen == QStringLiteral("off")) {
                return program + QStringLiteral(" runs with its live channel off (%1=%2)")
                                     .arg(channelKey, escapedText(chosen));
            }
            return program + QStringLiteral(" has its live channel at ") + escapedText(chosen) +
                   followIt;
        }
        if (runtime.isEmpty()) {
            return program + QStringLiteral(" runs with its live channel off (it has no "
                                            "XDG_RUNTIME_DIR)");
        }
        if (runtime != ours) {
            const std::string path =
                tervex::channelFolderIn(QFile::encodeName(runtime).toStdString()) + '/' +
                tervex::channelSocketName(number.toLong());
            return program + QStringLiteral(" has its live channel at ") +
                   escapedText(QFile::decodeName(QByteArray::fromStdString(path))) + followIt;
        }
    }
    return {};
}
