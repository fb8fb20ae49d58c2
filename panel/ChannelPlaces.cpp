/*
 * Works out which socket paths the panel should try, and explains in words why no live channel is
 * found. A target's explicit path comes before its process id, and that before a listing of the
 * channel folder. For the explanation, processes of this user are looked up in /proc and their own
 * variables are put through the same channelPlace() rules, so that the answer reflects their
 * environment and not the panel's. Nothing is kept between calls: variables, folders and processes
 * are read afresh each time.
 */
#include "panel/ChannelPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include "channel_protocol.h"
#include "panel/ChannelReader.h"

namespace {

// Compared with the process's comm entry, which Linux cuts to 15 characters; a longer name here
// would not match.
const QString &programName() {
    static const QString name = QStringLiteral("wdg-sample");
    return name;
}

// The variables of a process of this user as it holds them, read from /proc; empty when it
// cannot be read.
QHash<QByteArray, QByteArray> environmentOf(const QString &pid) {
    QFile file(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
    QHash<QByteArray, QByteArray> variables;
    if (!file.open(QIODevice::ReadOnly)) {
        return variables;
    }
    // Entries end with a zero byte, so the split leaves an empty last piece, which the test for a
    // name before the equals sign drops.
    for (const QByteArray &entry : file.readAll().split('\0')) {
        // Only the first equals sign divides name from value: A=b=c gives A the value b=c.
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0) {
            variables.insert(entry.left(equals), entry.mid(equals + 1));
        }
    }
    return variables;
}

// The value of `name` in `environment` for channelPlace(): nullptr when it is not set.
const char *valueIn(const QHash<QByteArray, QByteArray> &environment, const char *name) {
    // The pointer looks into the hash's own bytes, so the hash must outlive it unchanged. A
    // variable set to nothing gives an empty string, not nullptr, which keeps it apart from an
    // unset one.
    const auto found = environment.constFind(name);
    return found == environment.cend() ? nullptr : found->constData();
}

QString decodedPath(const std::string &path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

QString channelDirectory() {
    const QByteArray runtime = qgetenv(tervex::kRuntimeVariable);
    // An unset and an empty variable both give an empty path, which callers take as no folder.
    return runtime.isEmpty() ? QString()
                             : decodedPath(tervex::channelFolderIn(runtime.toStdString()));
}

QStringList channelCandidates(const PanelTarget &target) {
    if (!target.socketPath.isEmpty()) {
        // Returned without checking that it exists, and as the only candidate.
        return {target.socketPath};
    }
    if (target.pid) {
        // Where that program makes its channel if it runs in this runtime directory.
        const QByteArray runtime = qgetenv(tervex::kRuntimeVariable);
        // The first argument is the channel variable's value, passed as unset because only the
        // runtime directory is considered here. isNull, unlike isEmpty, is true only for an unset
        // variable.
        const tervex::ChannelPlace place =
            tervex::channelPlace(nullptr, runtime.isNull() ? nullptr : runtime.constData(),
                                 static_cast<long>(*target.pid));
        return place.path.empty() ? QStringList() : QStringList{decodedPath(place.path)};
    }
    const QString directory = channelDirectory();
    if (directory.isEmpty()) {
        return {};
    }
    const QString pattern = QLatin1String(tervex::kChannelPrefix) + QLatin1Char('*') +
                            QLatin1String(tervex::kChannelSuffix);
    // The System filter is needed for sockets to be listed at all, and sorting by time puts the
    // most recently modified first.
    QStringList paths;
    for (const QFileInfo &socket :
         QDir(directory).entryInfoList({pattern}, QDir::System | QDir::Files, QDir::Time)) {
        paths << socket.filePath();
    }
    return paths;
}

std::optional<qint64> channelPid(const QString &socketPath) {
    // The prefix and suffix are escaped so that their characters match literally. The number has
    // no leading zero and at most ten digits, so it fits a qint64 and the conversion below cannot
    // overflow: 4242 is taken, 042 is not.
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
    const QString runtimeKey = QLatin1String(tervex::kRuntimeVariable);
    const QString channelKey = QLatin1String(tervex::kChannelVariable);
    // Checked before any process is looked at, so further down the panel's own runtime directory
    // is known to be non-empty.
    if (qEnvironmentVariableIsEmpty(tervex::kRuntimeVariable)) {
        return QStringLiteral("The live channel is off: there is no %1 (as for root from a shell), "
                              "where programs make their channel; --socket follows one made at "
                              "%2's path")
            .arg(runtimeKey, channelKey);
    }
    // A given process id makes a list of one without looking whether it exists; the loop checks
    // that, and also covers processes that end after the listing.
    const QFileInfoList processes =
        pid ? QFileInfoList{QFileInfo(QStringLiteral("/proc/%1").arg(*pid))}
            : QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &process : processes) {
        const QString number = process.fileName();
        // /proc also holds folders that are not processes; their names do not begin with a digit.
        if (number.front() < QLatin1Char('1') || number.front() > QLatin1Char('9') ||
            !process.exists() || process.ownerId() != geteuid()) {
            continue;
        }
        QFile comm(process.filePath() + QStringLiteral("/comm"));
        // The entry ends with a newline, which trimmed() removes before the comparison.
        if (!comm.open(QIODevice::ReadOnly) ||
            QString::fromLocal8Bit(comm.readAll()).trimmed() != programName()) {
            continue;
        }
        // Looking for any program, only one of this session would have made its channel where
        // the panel looks; a program chosen by its process id is told of wherever its channel
        // is.
        const QHash<QByteArray, QByteArray> environment = environmentOf(number);
        const QByteArray runtime = environment.value(tervex::kRuntimeVariable);
        const QByteArray ours = qgetenv(tervex::kRuntimeVariable);
        // An environment that could not be read gives an empty runtime here, so in a search
        // without a process id that process is passed over.
        if (!pid && runtime != ours) {
            continue;
        }
        const tervex::ChannelPlace place =
            tervex::channelPlace(valueIn(environment, tervex::kChannelVariable),
                                 valueIn(environment, tervex::kRuntimeVariable), number.toLong());
        const QString program = QStringLiteral("%1 (process %2)").arg(programName(), number);
        const QString followIt = QStringLiteral(": follow it with --socket");
        // Built ahead of the switch because two of its cases return it.
        QString at = program + QStringLiteral(" has its live channel at ") +
                     escapedText(decodedPath(place.path)) + followIt;
        switch (place.rule) {
        case tervex::ChannelPlace::Rule::SwitchedOff:
            return program + QStringLiteral(" runs with its live channel off (%1=%2)")
                                 .arg(channelKey, escapedText(QString::fromLocal8Bit(valueIn(
                                                      environment, tervex::kChannelVariable))));
        case tervex::ChannelPlace::Rule::Chosen:
            return at;
        case tervex::ChannelPlace::Rule::NoRuntime:
            return program +
                   QStringLiteral(" runs with its live channel off (it has no %1)").arg(runtimeKey);
        case tervex::ChannelPlace::Rule::Default:
            // In this runtime directory it is where the panel looks already.
            if (runtime != ours) {
                // Reached only for a program chosen by process id, since the search has already
                // skipped those with another runtime directory.
                return at;
            }
            // Leaves the switch only: the loop goes on to the next process, which may still give a
            // reason.
            break;
        }
    }
    // Empty when no process examined gave a reason.
    return {};
}
