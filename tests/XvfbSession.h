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
        server_.start(QStringLiteral("Xvfb"),
                      {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                       QStringLiteral("0"), screen, QStringLiteral("-nolisten"),
                       QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!server_.waitForStarted(5000)) {
            failure_ =
                QStringLiteral("Xvfb could not be started (") + server_.errorString() +
                QStringLiteral("); it comes with the package xvfb of scripts/packages-test.txt");
            return;
        }
        // The server writes its display number and a line break once it accepts clients.
        QByteArray written;
        const QDeadlineTimer deadline(10000);
        while (!written.contains('\n') &&
               server_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            written += server_.readAllStandardOutput();
        }
        if (!written.contains('\n')) {
            failure_ = QStringLiteral("Xvfb gave no display number: ") +
                       QString::fromLocal8Bit(server_.readAllStandardError());
            return;
        }
        number_ = QString::fromLatin1(written.trimmed());
    }

    ~XvfbSession() {
        if (server_.state() == QProcess::NotRunning) {
            return;
        }
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }

    XvfbSession(const XvfbSession &) = delete;
    XvfbSession &operator=(const XvfbSession &) = delete;

    // Empty once the display accepts clients, otherwise why it does not.
    const QString &error() const { return failure_; }

    // `base` with DISPLAY naming this session's display.
    QProcessEnvironment environment(QProcessEnvironment base) const {
        base.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + number_);
        return base;
    }

private:
    QProcess server_;
    QString number_;
    QString failure_;
};
