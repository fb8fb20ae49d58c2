// The application object of wdg-check: a fault that escapes a handler on the event loop (a
// check's timer, a procedure's signal) does not end the process unsafely; it is handed to
// whoever ends the run safely, and the loop goes on until they have.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QString>

class CheckApplication : public QCoreApplication {
    Q_OBJECT

public:
    CheckApplication(int &argc, char **argv);

    // Called with the fault's text for each fault that escapes a handler.
    void onFault(std::function<void(const QString &)> handler) {
        faultHandler_ = std::move(handler);
    }

    bool notify(QObject *receiver, QEvent *event) override;

private:
    std::function<void(const QString &)> faultHandler_;
};
