// Reports faults that escape an event handler: one message box at a time, later faults
// added to the open box, no nested event loop.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QMessageBox>

class FaultReport : public QObject {
    Q_OBJECT

public:
    static FaultReport &instance();

    // Shows `what` in the report box, or adds it to the box that is already open.
    void report(const QString &what);
    // Reports the exception being handled; call it only inside a catch block.
    void reportCurrentException();

    // The open report box, or nullptr.
    QMessageBox *box() const { return openBox; }
    // Faults reported since start-up, and those that arrived while a box was open.
    int reported() const { return reportedCount; }
    int addedToOpenBox() const { return sinceOpened; }

private:
    FaultReport() = default;
    QPointer<QMessageBox> openBox;
    int reportedCount = 0;
    int sinceOpened = 0;
};
