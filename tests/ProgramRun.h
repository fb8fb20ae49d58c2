// Runs an installed program to its end and takes what it wrote, for the end-to-end suites.
#pragma once

#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

struct Finished {
    int status = -1; // -1: it did not end by itself within the time given (it is killed)
    std::string out;
    std::string err;
};

inline Finished runProgram(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &environment, int milliseconds = 10000) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Finished finished;
    if (!process.waitForFinished(milliseconds) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        return finished;
    }
    finished.status = process.exitCode();
    finished.out = process.readAllStandardOutput().toStdString();
    finished.err = process.readAllStandardError().toStdString();
    return finished;
}
