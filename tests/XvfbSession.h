// A virtual X display of its own for one test: Xvfb on a display number the server picks
// itself (-displayfd), stopped again when the session ends.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

class XvfbSession {
public:
    // Started as scripts/xvfb.sh starts it for the scripts; without -noreset the server resets
    // whenever its last client leaves and refuses connections meanwhile.
    explicit XvfbSession(const QString &screen = QStringLiteral("1024x768x24")) {
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server.waitForStarted(5000)) {
            failure =
                QStringLiteral("Xvfb could not be started (") + server.errorString() +
                QStringLiteral("); it comes with the package xvfb of scripts/packages-test.txt");
            return;
        }
        // The server writes its display number and a line break once it accepts clients.
        QByteArray written;
        const QDeadlineTimer deadline(10000);
        while (!written.contains('\n') &&
               server.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            written += server.readAllStandardOutput();
        }
        if (!written.contains('\n')) {
            failure = QStringLiteral("Xvfb gave no display number: ") +
                      QString::fromLocal8Bit(server.readAllStandardError());
            return;
        }
        number = QString::fromLatin1(written.trimmed());
    }

    ~XvfbSession() {
        if (server.state() == QProcess::NotRunning) {
            return;
        }
        server.terminate();
        if (!server.waitForFinished(3000)) {
            server.kill();
            server.waitForFinished(3000);
        }
    }

    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // Empty once the display accepts clients, otherwise why it does not.
    const QString &error() const { return failure; }

    // `base` with DISPLAY naming this session's display.
    QProcessEnvironment environment(QProcessEnvironment base) const {
        base.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number);
        return base;
    }

private:
    QProcess server;
    QString number;
    QString failure;
};
