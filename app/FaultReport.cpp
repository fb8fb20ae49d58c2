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
    coverableArea_ = std::move(coverable);
    if (window_ == newWindow) {
        return;
    }
    reset();
    delete reportBox_;
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = newWindow;
    if (window_) {
        window_->installEventFilter(this);
    }
}

void FaultReport::report(const QString &handler, const QString &text) {
    if (depth_ > 0) {
        running_.push_back({handler, text, {}});
        return;
    }
    record({{handler, text, {}}});
}

void FaultReport::reportCurrentException(const QString &handler) {
    Fault fault{handler, currentFaultText(), std::exchange(raisedPlaces_.back(), {})};
    if (depth_ > 0) {
        running_.push_back(std::move(fault));
        return;
    }
    record({std::move(fault)});
}

void FaultReport::raisedIn(const char *call, int32_t card) noexcept {
    try {
        raisedPlaces_.back() = {QString::fromLatin1(call), card};
    } catch (...) {
        // Out of memory: the fault is reported without its call.
        raisedPlaces_.back() = {};
    }
}

void FaultReport::reset() {
    rows_.clear();
    totalCount_ = 0;
    droppedCount_ = 0;
    if (reportBox_) {
        reportBox_->hide();
    }
}

FaultReport::HandlerMark FaultReport::enterHandler() noexcept {
    try {
        raisedPlaces_.emplace_back();
    } catch (...) {
        // Out of memory: this handler's faults share the place of the one that ran it.
        std::fputs("wdg-sample: a fault's call could not be kept\n", stderr);
    }
    ++depth_;
    return running_.size();
}

void FaultReport::leaveHandler(HandlerMark mark, const char *faultedHandler) noexcept {
    CallPlace place;
    if (raisedPlaces_.size() > 1 && raisedPlaces_.size() > static_cast<std::size_t>(depth_)) {
        place = std::move(raisedPlaces_.back());
        raisedPlaces_.pop_back();
    }
    try {
        if (faultedHandler) {
            // Before the faults of the handlers it ran: those came after its own fault began.
            running_.insert(running_.begin() + static_cast<std::ptrdiff_t>(mark),
                            {QString::fromUtf8(faultedHandler), currentFaultText(), place});
        }
        if (--depth_ == 0 && !running_.empty()) {
            const std::vector<Fault> faults = std::move(running_);
            running_.clear();
            record(faults);
        }
    } catch (...) {
        // Reporting itself failed, most likely out of memory: the handler returns all the same.
        std::fputs("wdg-sample: a fault could not be reported\n", stderr);
    }
}

FaultReportBox *FaultReport::box() const {
    return reportBox_ && reportBox_->isVisible() ? reportBox_.data() : nullptr;
}

void FaultReport::setClock(std::function<QDateTime()> clock) {
    now_ = std::move(clock);
}

void FaultReport::record(const std::vector<Fault> &faults) {
    const QDateTime time = now_();
    // Each moves to the top in turn, so the first of the run ends up first.
    for (std::size_t index = faults.size(); index-- > 0;) {
        addEntry(faults[index], time);
    }
    reportedCount_ += static_cast<int>(faults.size());
    totalCount_ += static_cast<int>(faults.size());
    if (window_ && window_->isVisible()) {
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
    const QString kept = fault.text.left(kKeptLength);
    const auto same = std::find_if(rows_.begin(), rows_.end(), [&](const Entry &entry) {
        return entry.handler == fault.handler && entry.place == fault.place && entry.text == kept;
    });
    Entry entry;
    if (same != rows_.end()) {
        entry = std::move(*same);
        rows_.erase(same);
    } else {
        entry = {fault.handler, kept, fault.text.size(), fault.place, 0, time, time};
    }
    ++entry.count;
    entry.last = time;
    rows_.insert(rows_.begin(), std::move(entry));
    if (rows_.size() > kMaxEntries) {
        droppedCount_ += static_cast<int>(rows_.size() - kMaxEntries);
        rows_.resize(kMaxEntries);
    }
}

void FaultReport::showOverWindow() {
    if (rows_.empty() || !window_ || !window_->isVisible()) {
        return;
    }
    if (!reportBox_) {
        reportBox_ = new FaultReportBox(window_);
        // Closed by the user, the report forgets what it listed; the next fault opens a new one.
        connectHandler(reportBox_.data(), &FaultReportBox::closedByUser, this, "Close",
                       [this] { reset(); });
    }
    reportBox_->showEntries(rows_, totalCount_, droppedCount_);
    // Shown after the window, and raised: on an X server without a window manager the window
    // mapped last is on top, and nothing raises the main window later.
    if (!reportBox_->isVisible()) {
        const QRect area = coverableArea_ ? coverableArea_() : QRect();
        reportBox_->placeBeside(window_, QRect(window_->mapToGlobal(area.topLeft()), area.size()));
        reportBox_->show();
        reportBox_->raise();
    }
}

bool FaultReport::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_) {
        if (event->type() == QEvent::Show) {
            // The window is mapped once show() returns: the report follows it from the loop.
            QMetaObject::invokeMethod(
                this, [this] { runHandler("fault report", [this] { showOverWindow(); }); },
                Qt::QueuedConnection);
        } else if (event->type() == QEvent::Hide && reportBox_) {
            reportBox_->hide();
        }
    }
    return QObject::eventFilter(watched, event);
}
