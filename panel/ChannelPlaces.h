// Where the front panel looks for programs' live channels, and what it can tell when it finds
// none: the runtime directory's folder, the sockets in it newest first, and programs of this
// user that run with their channel switched off.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Which program to follow: the newest one, the one with this process id, or a socket path.
struct PanelTarget {
    std::optional<qint64> pid;
    QString socketPath;
};

// $XDG_RUNTIME_DIR/wdg-sample, where programs' channels are; empty without a runtime directory.
QString channelDirectory();
// The sockets to try for `target`, newest first.
QStringList channelCandidates(const PanelTarget &target);
// The process id in a channel's default name (virtual-card-<pid>.sock), if it has one.
std::optional<qint64> channelPid(const QString &socketPath);

// Why no channel can be found, when it is known: the panel has no runtime directory, or a
// wdg-sample of this user and runtime directory (process `pid`, or any) runs with its channel
// off or elsewhere. Empty when nothing is known.
QString channelOffReason(std::optional<qint64> pid);
