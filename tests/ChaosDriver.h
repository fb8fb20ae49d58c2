// Drives the real window with seeded random user actions while the virtual card library is
// hostile (tervex_sim::setChaos), and checks the window's rules after every step.
#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "app/FaultReport.h"
#include "app/FaultReportBox.h"
#include "app/MainUnit.h"
#include "tervex_sim.h"
#include "tests/FormControls.h"
#include "tests/FormDriver.h"
#include "tests/ProgramTexts.h"
#include "tests/RecordedCalls.h"

namespace chaos {

// Every message the program writes to a card's log, each as the view of one message
// without its closing CR LF CR LF; time stamps vary.
inline const std::vector<QRegularExpression> &knownMessages() {
    static const std::vector<QRegularExpression> messages = [] {
        const QString stamp = QStringLiteral("[^\\r\\n]+");
        const auto exactly = [](const QString &text) {
            return QRegularExpression::escape(text);
        };
        const QStringList patterns = {
            exactly(texts::Started) + stamp,
            exactly(texts::Led),
            // Pets 1 to 5.
            exactly(texts::petLine(1)).replace(QLatin1Char('1'), QStringLiteral("[1-5]")) + stamp,
            exactly(texts::Waiting),
            exactly(texts::TimedOutEarly),
            exactly(texts::TimedOut) + stamp,
            exactly(texts::Cancelled),
            exactly(texts::NotRunning),
            exactly(texts::MayStillBeArmed),
            exactly(texts::HandlerStarted),
            exactly(texts::Aborted),
            exactly(texts::NothingToAbort),
            // A card library call that failed.
            exactly(texts::callError(0, "CALL"))
                .replace(QLatin1String("0"), QStringLiteral("[0-9]+"))
                .replace(QLatin1String("CALL"),
                         QStringLiteral("(TERVEXGenericVendorWrite|WDGSetResetDuration|WDGStart|"
                                        "WDGPet|WDGStop|WDGReadStatus|WDGHandleEvent|DOWriteAll|"
                                        "DOReadbackAll|DOSetPWM|SpeakerSetFreq|AIEnable|"
                                        "AIDisable)")),
            // A fault switched a reading off.
            QStringLiteral("Fault in (DIReadAll|AIReadAll): [^\\r\\n]*\\. \"Read (Digital|Analog) "
                           "Inputs\" is switched off; check it to read again\\."),
        };
        std::vector<QRegularExpression> compiled;
        for (const QString &pattern : patterns) {
            compiled.emplace_back(QRegularExpression::anchoredPattern(pattern));
        }
        return compiled;
    }();
    return messages;
}

// Empty when `added` is a sequence of known messages, each followed by CR LF CR LF.
inline QString wholeMessagesProblem(const QString &added) {
    const QString &end = texts::LogBreak;
    if (added.isEmpty()) {
        return {};
    }
    if (!added.endsWith(end)) {
        return QStringLiteral("text added without its closing line breaks: ") + added.right(80);
    }
    const QStringList parts = added.left(added.size() - end.size()).split(end);
    for (const QString &part : parts) {
        bool known = false;
        for (const QRegularExpression &message : knownMessages()) {
            known = known || message.match(part).hasMatch();
        }
        if (!known) {
            return QStringLiteral("unknown message: \"") + part.left(120) + QStringLiteral("\"");
        }
    }
    return {};
}

// Each seed runs one of these mixes, so that faults, hostile values and plain error statuses
// each also get runs in which they dominate.
inline tervex_sim::ChaosRates mixOf(uint64_t seed) {
    constexpr tervex_sim::ChaosRates kMixes[] = {
        {},
        {.fault = 0.2, .hostile = 0.05, .status = 0.05, .count = 0.2},
        {.fault = 0.005, .hostile = 0.6, .status = 0.1, .count = 0.3},
        {.fault = 0.005, .hostile = 0.05, .status = 0.6, .count = 0.5},
    };
    return kMixes[seed % std::size(kMixes)];
}

struct Figures {
    uint64_t steps = 0;
    uint64_t libraryCalls = 0;
    uint64_t faultsRaised = 0;
    uint64_t faultsReported = 0;
    uint64_t hostileCalls = 0;
    uint64_t statusCalls = 0;
    uint64_t hostileCounts = 0;
    uint64_t windowsCreated = 0;
    uint64_t boxesDismissed = 0;
};

class Driver {
public:
    // Starts from the shared reset (the default cards on the manual clock, no trace).
    explicit Driver(uint64_t seed) : random_(seed ^ 0x9E3779B97F4A7C15ull) {
        tervex_sim::recordCalls(false);
        reportedBefore_ = FaultReport::instance().reported();
        tervex_sim::setChaos(seed, mixOf(seed));
        openWindow();
    }

    ~Driver() { tervex_sim::clearChaos(); }
    Driver(const Driver &) = delete;
    Driver &operator=(const Driver &) = delete;

    // Applies one random user action or timer tick; returns what it did.
    std::string step() {
        ++steps_;
        const uint64_t pick = below(100);
        std::string done;
        if (pick < 25) {
            done = tick(ui_.PollTime, "PollTime tick");
        } else if (pick < 35) {
            done = tick(ui_.WDGTime, "WDGTime tick");
        } else if (pick < 65) {
            done = clickControl();
        } else if (pick < 71) {
            done = pressKey(ui_.CardCombo, "card list",
                            {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                             Qt::Key_PageDown});
        } else if (pick < 73) {
            done = chooseFromList();
        } else if (pick < 75) {
            done = pressKey(ui_.DutyCycleTrack, "slider",
                            {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End, Qt::Key_PageUp,
                             Qt::Key_PageDown});
        } else if (pick < 80) {
            done = typeIntoLog();
        } else if (pick < 88) {
            const double seconds = static_cast<double>(below(3000)) / 1000.0;
            tervex_sim::advance(seconds);
            done = "clock +" + std::to_string(seconds) + " s";
        } else if (pick < 99) {
            done = dismissBox();
        } else {
            done = restartWindow();
        }
        remember(done);
        return done;
    }

    // Empty when every rule holds after the last step, else what broke.
    std::string broken() {
        const auto counts = tervex_sim::chaosCounts();
        const auto reported =
            static_cast<uint64_t>(FaultReport::instance().reported() - reportedBefore_);
        if (reported != counts.faults) {
            return std::to_string(counts.faults) + " faults raised, " + std::to_string(reported) +
                   " reported";
        }
        if (const int boxes = openFaultBoxes(); boxes > 1) {
            return std::to_string(boxes) + " fault boxes open";
        }
        if (const int nested = application()->nestedDeliveries(); nested != 0) {
            return std::to_string(nested) + " events delivered by a nested event loop";
        }
        if (form_->FormCreating) {
            return "FormCreating is still set";
        }
        if (!timingProblem_.empty()) {
            return timingProblem_;
        }
        // What is not a number is never shown as a reading.
        static const QRegularExpression notANumber(QStringLiteral("\\b(nan|inf)"),
                                                   QRegularExpression::CaseInsensitiveOption);
        for (const QLabel *label : {ui_.TempLabel, ui_.InternalTempLabel, ui_.RHLabel,
                                    ui_.ADCLabel0, ui_.ADCLabel1, ui_.ADCLabel2, ui_.ADCLabel3}) {
            if (label->text().contains(notANumber)) {
                return label->objectName().toStdString() + " shows \"" +
                       label->text().toStdString() + "\"";
            }
        }
        if (pollingExpected_ && !ui_.PollTime->isActive()) {
            return "polling is off after a card change ran";
        }
        if (QWidget::mouseGrabber() || QWidget::keyboardGrabber() ||
            QApplication::activePopupWidget()) {
            return "a grab or popup is left behind";
        }
        if (static_cast<size_t>(cardCount(*form_)) != logs_.size()) {
            return "the card table changed size";
        }
        for (size_t card = 0; card < logs_.size(); ++card) {
            const QString &log = cardLog(*form_, static_cast<int>(card));
            QString &last = logs_[card];
            if (log.size() == last.size() && log.constData() == last.constData()) {
                continue;
            }
            if (!log.startsWith(last)) {
                return "the log of card " + std::to_string(card) + " lost text";
            }
            if (const QString problem = wholeMessagesProblem(log.mid(last.size()));
                !problem.isEmpty()) {
                return "card " + std::to_string(card) + ": " + problem.toStdString();
            }
            last = log;
        }
        return {};
    }

    // The window can still be used once chaos ends: the report closes and a click reaches
    // the card library. Empty when it can, else what failed.
    std::string recovers() {
        tervex_sim::clearChaos();
        dismissBox();
        if (FaultReport::instance().box() || QApplication::activeModalWidget()) {
            return "the fault report does not close";
        }
        if (cardCount(*form_) == 0 || form_->selectedCard() < 0) {
            return {};
        }
        tervex_sim::recordCalls(true);
        tervex_sim::clearCalls();
        QTest::mouseClick(ui_.TempButton, Qt::LeftButton);
        const auto reads = recorded::callsOf("WDG_ReadTemp");
        tervex_sim::recordCalls(false);
        if (reads.size() != 1 || !reads[0].contains("status")) {
            return "a click on Read Temp did not reach the card library";
        }
        return {};
    }

    Figures figures() const {
        const auto counts = tervex_sim::chaosCounts();
        Figures figures;
        figures.steps = steps_;
        figures.libraryCalls = counts.calls;
        figures.faultsRaised = counts.faults;
        figures.faultsReported =
            static_cast<uint64_t>(FaultReport::instance().reported() - reportedBefore_);
        figures.hostileCalls = counts.hostile;
        figures.statusCalls = counts.statuses;
        figures.hostileCounts = counts.counts;
        figures.windowsCreated = windowsCreated_;
        figures.boxesDismissed = boxesDismissed_;
        return figures;
    }

    // The last actions, oldest first, for a failure message.
    std::string history() const {
        std::string text;
        for (const std::string &action : history_) {
            text += "  " + action + "\n";
        }
        return text;
    }

private:
    static TApplication *application() { return static_cast<TApplication *>(qApp); }

    uint64_t below(uint64_t bound) { return random_() % bound; }

    void openWindow() {
        form_ = std::make_unique<TMainForm>();
        ui_ = FormControls(*form_);
        form_->show();
        ++windowsCreated_;
        // With any card, start-up ran the first card change, which turns polling on for good,
        // even when a fault broke off the listing or the change.
        pollingExpected_ = cardCount(*form_) > 0;
        logs_.clear();
        for (int card = 0; card < cardCount(*form_); ++card) {
            // A fault during start-up leaves the cards after it without their introduction; the
            // start-up's readback may have logged after it, which the next check reads.
            logs_.push_back(cardLog(*form_, card).startsWith(texts::Intro) ? texts::Intro
                                                                           : QString());
        }
        controls_.clear();
        for (QWidget *control : form_->findChildren<QWidget *>()) {
            if (control->window() == form_.get() &&
                (qobject_cast<QAbstractButton *>(control) || qobject_cast<QSlider *>(control))) {
                controls_.push_back(control);
            }
        }
    }

    std::string restartWindow() {
        form_->close();
        form_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        openWindow();
        return "window closed and opened again (" + std::to_string(cardCount(*form_)) + " cards)";
    }

    // Sends the tick of an active timer, after the clock moved by its interval.
    std::string tick(QTimer *timer, const std::string &name) {
        if (!timer->isActive()) {
            return name + " (timer off)";
        }
        tervex_sim::advance(timer->interval() / 1000.0);
        const uint64_t faultsBefore = tervex_sim::chaosCounts().faults;
        deliverTick(timer);
        // A fault in any step of the timing test ends the test.
        if (timer == ui_.WDGTime && timer->isActive() &&
            tervex_sim::chaosCounts().faults != faultsBefore) {
            timingProblem_ = "the timing test runs on after a fault in its step";
        }
        return name;
    }

    // Clicks where a control stands, as a user would: whatever lies there gets the click
    // (nothing for a hidden control, the group behind a read-only indicator).
    std::string clickControl() {
        QWidget *control = controls_[below(controls_.size())];
        const bool box =
            qobject_cast<QCheckBox *>(control) || qobject_cast<QRadioButton *>(control);
        const QPoint inside = below(4) == 0 ? QPoint(static_cast<int>(below(control->width())),
                                                     static_cast<int>(below(control->height())))
                              : box         ? QPoint(5, control->height() / 2)
                                            : control->rect().center();
        const QPoint at = control->mapTo(form_.get(), inside);
        QWidget *target = form_->childAt(at);
        if (!target) {
            target = form_.get();
        }
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(form_.get(), at));
        // Cancel ends a running test, also when the stop fails or raises a fault.
        if (target == ui_.CancelWDGButton && ui_.WDGTime->isActive()) {
            timingProblem_ = "the timing test runs on after Cancel";
        }
        return "click " + control->objectName().toStdString() + " (reached " +
               target->objectName().toStdString() + ")";
    }

    std::string pressKey(QWidget *widget, const std::string &name,
                         const std::vector<Qt::Key> &keys) {
        const Qt::Key key = keys[below(keys.size())];
        QTest::keyClick(widget, key);
        return name + " key " + std::to_string(key);
    }

    // Opens the card list and clicks an entry, the selected one included: picking a card
    // runs the card change unless it ran for that card last.
    std::string chooseFromList() {
        QComboBox *combo = ui_.CardCombo;
        if (combo->count() == 0 || ui_.ControlPanel->isHidden()) {
            return "card list empty";
        }
        const int entry = below(2) == 0
                              ? combo->currentIndex()
                              : static_cast<int>(below(static_cast<uint64_t>(combo->count())));
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        const QModelIndex index = view->model()->index(entry, 0);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        pollingExpected_ = true;
        return "card list: chose entry " + std::to_string(entry) +
               (combo->currentIndex() == entry ? "" : " (missed)");
    }

    std::string typeIntoLog() {
        switch (below(4)) {
        case 0:
            QTest::keyClick(ui_.LogMemo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(ui_.LogMemo, Qt::Key_Delete);
            return "log view: select all, delete";
        case 1:
            QTest::keyClick(ui_.LogMemo, Qt::Key_Backspace);
            return "log view: backspace";
        case 2:
            QTest::keyClick(ui_.LogMemo, Qt::Key_Return);
            return "log view: return";
        default: {
            QString text;
            for (uint64_t i = below(12) + 1; i > 0; --i) {
                text += QChar(static_cast<char16_t>(0x20 + below(0x5F)));
            }
            QTest::keyClicks(ui_.LogMemo, text);
            return "log view: typed \"" + text.toStdString() + "\"";
        }
        }
    }

    std::string dismissBox() {
        FaultReportBox *box = FaultReport::instance().box();
        if (!box) {
            return tick(ui_.PollTime, "PollTime tick (no fault box)");
        }
        QTest::mouseClick(box->closeButton(), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++boxesDismissed_;
        return "fault box dismissed";
    }

    static int openFaultBoxes() {
        int boxes = 0;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            boxes += window->objectName() == QStringLiteral("FaultReportBox") && window->isVisible()
                         ? 1
                         : 0;
        }
        return boxes;
    }

    void remember(const std::string &action) {
        history_.push_back(std::to_string(steps_) + ": " + action);
        if (history_.size() > 12) {
            history_.pop_front();
        }
    }

    std::mt19937_64 random_;
    std::unique_ptr<TMainForm> form_;
    FormControls ui_; // the controls of form_
    std::vector<QWidget *> controls_;
    std::vector<QString> logs_;
    std::deque<std::string> history_;
    std::string timingProblem_; // a rule of the timing test broken by the last step
    bool pollingExpected_ = false;
    int reportedBefore_ = 0;
    uint64_t steps_ = 0;
    uint64_t windowsCreated_ = 0;
    uint64_t boxesDismissed_ = 0;
};

} // namespace chaos
