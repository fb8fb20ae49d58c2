/*
 * Gives the known check names as Qt strings and reads a comma-separated list of them, giving up at
 * the first entry that is not known.
 */
#include "check/CheckNames.h"

#include <algorithm>

QStringList allCheckNames() {
    QStringList names;
    for (const char *name : kCheckNames) {
        names << QString::fromLatin1(name);
    }
    return names;
}

QStringList parseCheckList(const QString &list, std::optional<QString> &unknown) {
    unknown.reset();
    const QStringList known = allCheckNames();
    QStringList names;
    for (const QString &entry : list.split(QLatin1Char(','))) {
        const QString name = entry.trimmed();
        // Blanks around a name are dropped, but case counts: " timing" is known, "Timing" is not.
        if (!known.contains(name)) {
            unknown = name;
            return {};
        }
        if (!names.contains(name)) {
            names << name;
        }
    }
    return names;
}
