// The window of the fault report: a heading with the count, the faults as selectable text, a
// button that copies them whole and one that closes the report. Not modal: the main window
// stays usable while it is open.
#pragma once

#include <vector>

#include <QDialog>

#include "app/FaultReport.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

class FaultReportBox : public QDialog {
    Q_OBJECT

public:
    explicit FaultReportBox(QWidget *window);

    // Takes its place beside `window` or over `area` (global coordinates) of it, clear of the
    // front panels' windows.
    void placeBeside(const QWidget *window, const QRect &area);

    void showEntries(const std::vector<FaultReport::Entry> &entries, int total, int dropped);

    // What the report shows: the heading, and the list of faults.
    QString heading() const;
    QString listed() const;
    // What Copy puts on the clipboard: the program's version and the time, the heading, and
    // every text whole with its call, card and date.
    QString copiedText() const;

    QPushButton *copyButton() const { return copy_; }
    QPushButton *closeButton() const { return closer_; }

signals:
    // The user closed the report (its button, Escape or the window manager's close).
    void closedByUser();

private:
    QLabel *headingLabel_ = nullptr;
    QPlainTextEdit *list_ = nullptr;
    QPushButton *copy_ = nullptr;
    QPushButton *closer_ = nullptr;
    std::vector<FaultReport::Entry> shown_;
    int shownDropped_ = 0;
};
