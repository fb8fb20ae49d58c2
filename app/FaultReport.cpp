#include "app/FaultReport.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <QEvent>
#include <QWidget>

#include "app/FaultReportBox.h"
#include "app/FaultReportText.h"
#include "app/HandlerGuard.h"
#include "procedures/FaultText.h"

FaultReport &FaultReport::instance() {
    static FaultReport report;
    return report;
}

FaultReport::FaultReport() {
    // Every card library call that raises tells the report where the fault came from.
    setCallFaultHook(
        [](const char *call, int32_t card) noexcept { instance().raisedIn(call, card); });
}

void FaultReport::attach(QWidget *newWindow, std::function<QRect()> coverable) {
    coverableArea = std::move(coverable);
    if (window == newWindow) {
        return;
    }
    reset();
    delete reportBox;
    if (window) {
        window->removeEventFilter(this);
    }
    window = newWindow;
    if (window) {
        window->installEventFilter(this);
    }
}

void FaultReport::report(const QString &handler, const QString &text) {
    if (depth > 0) {
        running.push_back({handler, text, {}});
        return;
    }
    record({{handler, text, {}}});
}

void FaultReport::reportCurrentException(const QString &handler) {
    Fault fault{handler, currentFaultText(), std::exchange(raisedPlaces.back(), {})};
    if (depth > 0) {
        running.push_back(std::move(fault));
        return;
    }
    record({std::move(fault)});
}

void FaultReport::raisedIn(const char *call, int32_t card) noexcept {
    try {
        raisedPlaces.back() = {QString::fromLatin1(call), card};
    } catch (...) {
        // Out of memory: the fault is reported without its call.
        raisedPlaces.back() = {};
    }
}

void FaultReport::reset() {
    rows.clear();
    totalCount = 0;
    droppedCount = 0;
    if (reportBox) {
        reportBox->hide();
    }
}

FaultReport::HandlerMark FaultReport::enterHandler() noexcept {
    try {
        raisedPlaces.emplace_back();
    } catch (...) {
        // Out of memory: this handler's faults share the place of the one that ran it.
        std::fputs("wdg-sample: a fault's call could not be kept\n", stderr);
    }
    ++depth;
    return running.size();
}

void FaultReport::leaveHandler(HandlerMark mark, const char *faultedHandler) noexcept {
    CallPlace place;
    if (raisedPlaces.size() > 1 && raisedPlaces.size() > static_cast<std::size_t>(depth)) {
        place = std::move(raisedPlaces.back());
        raisedPlaces.pop_back();
    }
    try {
        if (faultedHandler) {
            // Before the faults of the handlers it ran: those came after its own fault began.
            running.insert(running.begin() + static_cast<std::ptrdiff_t>(mark),
                           {QString::fromUtf8(faultedHandler), currentFaultText(), place});
        }
        if (--depth == 0 && !running.empty()) {
            const std::vector<Fault> faults = std::move(running);
            running.clear();
            record(faults);
        }
    } catch (...) {
        // Reporting itself failed, most likely out of memory: the handler returns all the same.
        std::fputs("wdg-sample: a fault could not be reported\n", stderr);
    }
}

FaultReportBox *FaultReport::box() const {
    return reportBox && reportBox->isVisible() ? reportBox.data() : nullptr;
}

void FaultReport::setClock(std::function<QDateTime()> clock) {
    now = std::move(clock);
}

void FaultReport::record(const std::vector<Fault> &faults) {
    const QDateTime time = now();
    // Each moves to the top in turn, so the first of the run ends up first.
    for (std::size_t index = faults.size(); index-- > 0;) {
        addEntry(faults[index], time);
    }
    reportedCount += static_cast<int>(faults.size());
    totalCount += static_cast<int>(faults.size());
    if (window && window->isVisible()) {
        showOverWindow();
        return;
    }
    // Shown once the window is; until then, and after it closed, stderr is all there is.
    for (const Fault &fault : faults) {
        std::fprintf(stderr, "wdg-sample: fault in %s: %s\n", qUtf8Printable(fault.handler),
                     qUtf8Printable(shownFaultText(fault.text, fault.text.size())));
    }
}

void FaultReport::addEntry(const Fault &fault, const QDateTime &time) {
    const QString kept = fault.text.left(KeptLength);
    const auto same = std::find_if(rows.begin(), rows.end(), [&](const Entry &entry) {
        return entry.handler == fault.handler && entry.place == fault.place && entry.text == kept;
    });
    Entry entry;
    if (same != rows.end()) {
        entry = std::move(*same);
        rows.erase(same);
    } else {
        entry = {fault.handler, kept, fault.text.size(), fault.place, 0, time, time};
    }
    ++entry.count;
    entry.last = time;
    rows.insert(rows.begin(), std::move(entry));
    if (rows.size() > MaxEntries) {
        droppedCount += static_cast<int>(rows.size() - MaxEntries);
        rows.resize(MaxEntries);
    }
}

void FaultReport::showOverWindow() {
    if (rows.empty() || !window || !window->isVisible()) {
        return;
    }
    if (!reportBox) {
        reportBox = new FaultReportBox(window);
        // Closed by the user, the report forgets what it listed; the next fault opens a new one.
        connectHandler(reportBox.data(), &FaultReportBox::closedByUser, this, "Close",
                       [this] { reset(); });
    }
    reportBox->showEntries(rows, totalCount, droppedCount);
    // Shown after the window, and raised: on an X server without a window manager the window
    // mapped last is on top, and nothing raises the main window later.
    if (!reportBox->isVisible()) {
        const QRect area = coverableArea ? coverableArea() : QRect();
        reportBox->placeBeside(window, QRect(window->mapToGlobal(area.topLeft()), area.size()));
        reportBox->show();
        reportBox->raise();
    }
}

bool FaultReport::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window) {
        if (event->type() == QEvent::Show) {
            // The window is mapped once show() returns: the report follows it from the loop.
            QMetaObject::invokeMethod(
                this, [this] { runHandler("fault report", [this] { showOverWindow(); }); },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide && reportBox) {
            reportBox->hide();
        }
    }
    return QObject::eventFilter(watched, event);
}
