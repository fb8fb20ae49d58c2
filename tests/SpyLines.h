// What a QSignalSpy caught, one line per emission: the signal's name and its arguments as text,
// so that a case compares everything a procedure reported with one list.
#pragma once

#include <string>
#include <vector>

#include <QSignalSpy>

// Appends "<name> <argument> <argument> ..." for each emission `spy` caught to `lines`.
inline void addSpyLines(std::vector<std::string> &lines, const char *name, const QSignalSpy &spy) {
    for (const QList<QVariant> &arguments : spy) {
        std::string line = name;
        for (const QVariant &argument : arguments) {
            line += ' ' + argument.toString().toStdString();
        }
        lines.push_back(line);
    }
}
