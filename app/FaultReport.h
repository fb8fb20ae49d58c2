// The report of faults that escape the window's handlers: one window, not modal, parented to
// the main window and standing above it, that lists every distinct fault since it opened.
// Faults raised while the main window is not shown (during its construction, or after it
// closed) wait until it is shown, and are written to stderr meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include "procedures/CardCall.h"

class FaultReportBox;
class QWidget;

class FaultReport : public QObject {
    Q_OBJECT

public:
    // The card library call that raised a fault, and the card it was made for (NoCard for a
    // call such as GetNumCards); an empty call when no card library call raised it.
    struct CallPlace {
        QString call;
        int32_t card = NoCard;
        friend bool operator==(const CallPlace &, const CallPlace &) = default;
    };
    static constexpr int32_t NoCard = ::NoCard;

    // One distinct fault: the same text from the same handler and the same call on one card.
    struct Entry {
        QString handler;      // "polling", "Read Status", "start-up", ...
        QString text;         // as raised, its first KeptLength characters
        qsizetype length = 0; // of the text as raised
        CallPlace place;
        int count = 0;
        QDateTime first;
        QDateTime last;
    };

    // Distinct faults listed; older ones beyond are dropped and counted.
    static constexpr std::size_t MaxEntries = 20;
    // Characters kept of one fault's text for copying.
    static constexpr qsizetype KeptLength = qsizetype{1} << 20;

    static FaultReport &instance();

    // The window the report stands above, usually the main window, from its construction on,
    // and the part of it (in its own coordinates) the report may cover when the screen has no
    // room beside it. Forgets the report of an earlier window.
    void attach(QWidget *window, std::function<QRect()> coverable = {});

    // Adds a fault that `handler` raised.
    void report(const QString &handler, const QString &text);
    // Adds the exception being handled; call it only inside a catch block.
    void reportCurrentException(const QString &handler);

    // Told by a card library call that raised a fault, while the fault unwinds: the fault that
    // the running handler ends with, or that it catches and reports, came from `call` on `card`.
    void raisedIn(const char *call, int32_t card) noexcept;

    // Closes the report and forgets every entry.
    void reset();

    // Bookkeeping of runHandler(): faults of a handler run by another handler are added after
    // the outer handler's own fault, which caused them.
    using HandlerMark = std::size_t;
    HandlerMark enterHandler() noexcept;
    void leaveHandler(HandlerMark mark, const char *faultedHandler = nullptr) noexcept;

    // The open report window, or nullptr.
    FaultReportBox *box() const;
    // The distinct faults since the report opened, newest first (a handler's own fault before
    // those it caused).
    const std::vector<Entry> &entries() const { return rows; }
    // Faults since the report opened, and distinct faults dropped beyond MaxEntries.
    int total() const { return totalCount; }
    int dropped() const { return droppedCount; }
    // Faults reported since start-up.
    int reported() const { return reportedCount; }

    // The local date and time faults are stamped with: the wall clock unless a test sets
    // another.
    void setClock(std::function<QDateTime()> clock);
    QDateTime currentTime() const { return now(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FaultReport();
    struct Fault {
        QString handler;
        QString text;
        CallPlace place;
    };
    // The faults of one handler run, in order.
    void record(const std::vector<Fault> &faults);
    void addEntry(const Fault &fault, const QDateTime &time);
    void showOverWindow();

    QPointer<QWidget> window;
    std::function<QRect()> coverableArea;
    QPointer<FaultReportBox> reportBox;
    std::vector<Entry> rows;
    std::vector<Fault> running; // faults of the handlers running now, cause first
    int depth = 0;              // handlers running now
    // Where the last fault raised in each handler running now came from; the first for faults
    // reported outside any handler.
    std::vector<CallPlace> raisedPlaces{1};
    int totalCount = 0;
    int droppedCount = 0;
    int reportedCount = 0;
    std::function<QDateTime()> now = [] {
        return QDateTime::currentDateTime();
    };
};
