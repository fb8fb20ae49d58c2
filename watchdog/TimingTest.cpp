#include "watchdog/TimingTest.h"

#include <utility>

#include <QDeadlineTimer>
#include <QTimer>

#include "display/CardText.h"
#include "tervex.h"

namespace {

// The reset duration the test sets.
constexpr double kResetDuration = 1.0;

const QString kCancelledText = QStringLiteral("Watchdog timing cancelled.");
const QString kNotRunningText = QStringLiteral("Watchdog timing was not running.");
// After a stop that failed or raised a fault: the test has ended, the watchdog may count on.
const QString kMayStillBeArmedText =
    QStringLiteral("Watchdog may still be armed: it could not be stopped.");
const QString kLedText = QStringLiteral(
    "The card will show a Solid-Green LED to indicate the firmware is ready. Each time the "
    "watchdog receives a \"Pet\" the Green LED will flash Cyan. The Watchdog Early Warning of "
    "Imminent Timeout \"Growl\" will cause the Solid-Green LED to turn Solid-Amber. The actual "
    "Watchdog Timeout \"Bark\" will turn the LED Solid-Red.");

} // namespace

TimingTest::TimingTest(CardLogs &cardLogs, StepRunner stepRunner, QObject *parent)
    : QObject(parent), logs_(cardLogs), runner_(std::move(stepRunner)), wdgTime_(new QTimer(this)),
      clock_([] { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); }) {
    Q_ASSERT(runner_);
    setObjectName(QStringLiteral("TimingTest"));
    wdgTime_->setObjectName(QStringLiteral("WDGTime"));
    wdgTime_->setInterval(kWaitIntervalMs);
    // Pets must fall a second apart to the millisecond, not within the coarse timer's 5 %.
    wdgTime_->setTimerType(Qt::PreciseTimer);
    connect(wdgTime_, &QTimer::timeout, this,
            [this] { runner_("timing test", [this] { tick(); }); });
}

void TimingTest::setClock(std::function<qint64()> milliseconds) {
    clock_ = std::move(milliseconds);
}

qint64 TimingTest::sinceStart() const {
    return clock_() - startedAt_;
}

template <class... Parameters, class... Arguments>
bool TimingTest::accepted(const char *call,
                          uint32_t(TERVEX_CALL *operation)(int32_t, Parameters...), int32_t card,
                          Arguments &&...arguments) {
    const uint32_t status = cardCall(call, operation, card, std::forward<Arguments>(arguments)...);
    if (!logs_.succeeded(card, status, call)) {
        emit refused(card, QString::fromLatin1(call), status);
        return false;
    }
    return true;
}

void TimingTest::start(int32_t card) {
    if (isRunning()) {
        const int32_t tested = testCard_;
        // A restart on the same card says so with its own lines.
        if (stopCard()) {
            if (tested != card) {
                logs_.AddCardLog(tested, kCancelledText);
            }
            emit ended(tested, End::Restarted);
        }
    }
    // Armed only when the period and the reset duration are set as the test expects them.
    double resetDuration = kResetDuration;
    if (!accepted("TERVEX_GenericVendorWrite", TERVEX_GenericVendorWrite, card,
                  TERVEX_PERIOD_REQUEST, kArmedPeriodMs, TERVEX_PERIOD_INDEX, 0u, nullptr) ||
        !accepted("WDG_SetResetDuration", WDG_SetResetDuration, card, &resetDuration) ||
        !accepted("WDG_Start", WDG_Start, card)) {
        return;
    }
    startedAt_ = clock_();
    logs_.AddCardLog(card, QStringLiteral("Watchdog timing started... @ ") + timeStamp());
    logs_.AddCardLog(card, kLedText);
    testCard_ = card;
    pets_ = 0;
    currentPhase_ = Phase::Petting;
    // Starting restarts the period, also when a test was already running.
    wdgTime_->start(kPetIntervalMs);
    emit started(card);
}

void TimingTest::cancel(int32_t selectedCard) {
    if (!isRunning()) {
        logs_.AddCardLog(selectedCard, kNotRunningText);
        return;
    }
    // The card under test, whichever card is selected now.
    const int32_t card = testCard_;
    if (stopCard()) {
        logs_.AddCardLog(card, kCancelledText);
        emit ended(card, End::Cancelled);
    }
}

void TimingTest::end() {
    if (isRunning() && stopCard()) {
        emit ended(testCard_, End::Stopped);
    }
}

void TimingTest::tick() {
    try {
        switch (currentPhase_) {
        case Phase::Petting:
            WDGPetTimer();
            break;
        case Phase::Waiting:
            WDGWaitTimer();
            break;
        case Phase::Idle:
            break;
        }
    } catch (...) {
        endAfterFault();
        throw;
    }
}

bool TimingTest::readRunning(bool &running) {
    uint32_t cell = 0;
    if (!accepted("WDG_ReadStatus", WDG_ReadStatus, testCard_, &cell)) {
        // Not a time-out: the card can no longer be watched, so the test ends here.
        if (stopCard()) {
            emit ended(testCard_, End::ReadFailed);
        }
        return false;
    }
    // Set until the watchdog times out.
    running = (cell & TERVEX_STATUS_MASK(TERVEX_STATUS_RUNNING)) != 0;
    return true;
}

void TimingTest::WDGPetTimer() {
    bool running = false;
    if (!readRunning(running)) {
        return;
    }
    if (!running) {
        const qint64 at = sinceStart();
        finish();
        logs_.AddCardLog(testCard_, QStringLiteral("Watchdog timed out early!"));
        emit timedOutEarly(testCard_, at);
        emit ended(testCard_, End::TimedOutEarly);
        return;
    }
    if (pets_ < kPetsPerTest) {
        // Counted once the pet has been issued: a pet that failed or raised never counts.
        const uint32_t pet = pets_ + 1;
        const qint64 at = sinceStart();
        if (const uint32_t status = cardCall("WDG_Pet", WDG_Pet, testCard_);
            !logs_.succeeded(testCard_, status, "WDG_Pet")) {
            emit petRefused(testCard_, pet, status, at);
            if (stopCard()) {
                emit ended(testCard_, End::PetFailed);
            }
            return;
        }
        pets_ = pet;
        logs_.AddCardLog(testCard_, QStringLiteral("Petting watchdog, pet ") +
                                        QString::number(pet) + QStringLiteral(" of ") +
                                        QString::number(kPetsPerTest) + QStringLiteral("... @") +
                                        timeStamp());
        emit petted(testCard_, pet, at);
        return;
    }
    logs_.AddCardLog(testCard_, QStringLiteral("Waiting for timeout..."));
    currentPhase_ = Phase::Waiting;
    // The new interval restarts the period: the first read comes 100 ms after this tick.
    wdgTime_->start(kWaitIntervalMs);
    emit waiting(testCard_, sinceStart());
}

void TimingTest::WDGWaitTimer() {
    bool running = false;
    if (!readRunning(running) || running) {
        return;
    }
    const qint64 at = sinceStart();
    finish();
    logs_.AddCardLog(testCard_, QStringLiteral("Watchdog timed out... @ ") + timeStamp());
    emit timedOut(testCard_, at);
    emit ended(testCard_, End::TimedOut);
}

void TimingTest::finish() {
    wdgTime_->stop();
    currentPhase_ = Phase::Idle;
}

bool TimingTest::stopCard() {
    // The test ends whatever the stop does: a test left running on a watchdog that refused or
    // faulted would go on to a time-out the log had not announced.
    finish();
    bool stopped = false;
    try {
        stopped = accepted("WDG_Stop", WDG_Stop, testCard_);
    } catch (...) {
        logs_.AddCardLog(testCard_, kMayStillBeArmedText);
        emit ended(testCard_, End::StopFailed);
        throw;
    }
    if (!stopped) {
        logs_.AddCardLog(testCard_, kMayStillBeArmedText);
        emit ended(testCard_, End::StopFailed);
    }
    return stopped;
}

void TimingTest::endAfterFault() noexcept {
    // A step that ended the test itself (a refused read, say) has stopped the card already.
    if (isRunning()) {
        // Reported after the fault that ended the test, which goes on to the caller.
        runner_("timing test", [this] {
            if (stopCard()) {
                emit ended(testCard_, End::Fault);
            }
        });
    }
}
