// Reports are written whole or not at all, so that a run killed while writing never leaves half
// a report under the name a CI job reads.
#include "check/Reports.h"

#include <QSaveFile>

std::optional<QString> writeReportFile(const QString &path, const QByteArray &content) {
    auto failure = [&path](const QString &why) {
        return QStringLiteral("cannot write the report %1: %2").arg(path, why);
    };
    if (path.isEmpty()) {
        return failure(QStringLiteral("no file name given"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failure(file.errorString());
    }
    if (file.write(content) != content.size()) {
        const QString why = file.errorString();
        file.cancelWriting();
        return failure(why);
    }
    if (!file.commit()) {
        return failure(file.errorString());
    }
    return std::nullopt;
}
