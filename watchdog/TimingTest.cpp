#include "watchdog/TimingTest.h"

#include <utility>

#include <QDeadlineTimer>
#include <QTimer>

#include "display/CardText.h"
#include "tervex.h"

namespace {

// The reset duration the test sets.
constexpr double ResetDuration = 1.0;

const QString CancelledText = QStringLiteral("Watchdog timing cancelled.");
const QString NotRunningText = QStringLiteral("Watchdog timing was not running.");
// After a stop that failed or raised a fault: the test has ended, the watchdog may count on.
const QString MayStillBeArmedText =
    QStringLiteral("Watchdog may still be armed: it could not be stopped.");
const QString LedText = QStringLiteral(
    "The card will show a Solid-Green LED to indicate the firmware is ready. Each time the "
    "watchdog receives a \"Pet\" the Green LED will flash Cyan. The Watchdog Early Warning of "
    "Imminent Timeout \"Growl\" will cause the Solid-Green LED to turn Solid-Amber. The actual "
    "Watchdog Timeout \"Bark\" will turn the LED Solid-Red.");

} // namespace

TimingTest::TimingTest(CardLogs &cardLogs, StepRunner stepRunner, QObject *parent)
    : QObject(parent), logs(cardLogs), runner(std::move(stepRunner)), WDGTime(new QTimer(this)),
      clock([] { return QDeadlineTimer::current(Qt::PreciseTimer).deadline(); }) {
    Q_ASSERT(runner);
    setObjectName(QStringLiteral("TimingTest"));
    WDGTime->setObjectName(QStringLiteral("WDGTime"));
    WDGTime->setInterval(WaitIntervalMs);
    // Pets must fall a second apart to the millisecond, not within the coarse timer's 5 %.
    WDGTime->setTimerType(Qt::PreciseTimer);
    connect(WDGTime, &QTimer::timeout, this, [this] { runner("timing test", [this] { tick(); }); });
}

void TimingTest::setClock(std::function<qint64()> milliseconds) {
    clock = std::move(milliseconds);
}

qint64 TimingTest::sinceStart() const {
    return clock() - startedAt;
}

template <class... Parameters, class... Arguments>
bool TimingTest::accepted(const char *call,
                          uint32_t(TERVEX_CALL *operation)(int32_t, Parameters...), int32_t card,
                          Arguments &&...arguments) {
    const uint32_t status = cardCall(call, operation, card, std::forward<Arguments>(arguments)...);
    if (!logs.succeeded(card, status, call)) {
        emit refused(card, QString::fromLatin1(call), status);
        return false;
    }
    return true;
}

void TimingTest::start(int32_t card) {
    if (isRunning()) {
        const int32_t tested = testCard;
        // A restart on the same card says so with its own lines.
        if (stopCard()) {
            if (tested != card) {
                logs.AddCardLog(tested, CancelledText);
            }
            emit ended(tested, End::Restarted);
        }
    }
    // Armed only when the period and the reset duration are set as the test expects them.
    double resetDuration = ResetDuration;
    if (!accepted("TERVEX_GenericVendorWrite", TERVEX_GenericVendorWrite, card,
                  TERVEX_PERIOD_REQUEST, ArmedPeriodMs, TERVEX_PERIOD_INDEX, 0u, nullptr) ||
        !accepted("WDG_SetResetDuration", WDG_SetResetDuration, card, &resetDuration) ||
        !accepted("WDG_Start", WDG_Start, card)) {
        return;
    }
    startedAt = clock();
    logs.AddCardLog(card, QStringLiteral("Watchdog timing started... @ ") + timeStamp());
    logs.AddCardLog(card, LedText);
    testCard = card;
    pets = 0;
    currentPhase = Phase::Petting;
    // Starting restarts the period, also when a test was already running.
    WDGTime->start(PetIntervalMs);
    emit started(card);
}

void TimingTest::cancel(int32_t selectedCard) {
    if (!isRunning()) {
        logs.AddCardLog(selectedCard, NotRunningText);
        return;
    }
    // The card under test, whichever card is selected now.
    const int32_t card = testCard;
    if (stopCard()) {
        logs.AddCardLog(card, CancelledText);
        emit ended(card, End::Cancelled);
    }
}

void TimingTest::end() {
    if (isRunning() && stopCard()) {
        emit ended(testCard, End::Stopped);
    }
}

void TimingTest::tick() {
    try {
        switch (currentPhase) {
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
    if (!accepted("WDG_ReadStatus", WDG_ReadStatus, testCard, &cell)) {
        // Not a time-out: the card can no longer be watched, so the test ends here.
        if (stopCard()) {
            emit ended(testCard, End::ReadFailed);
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
        logs.AddCardLog(testCard, QStringLiteral("Watchdog timed out early!"));
        emit timedOutEarly(testCard, at);
        emit ended(testCard, End::TimedOutEarly);
        return;
    }
    if (pets < PetsPerTest) {
        // Counted once the pet has been issued: a pet that failed or raised never counts.
        const uint32_t pet = pets + 1;
        const qint64 at = sinceStart();
        if (const uint32_t status = cardCall("WDG_Pet", WDG_Pet, testCard);
            !logs.succeeded(testCard, status, "WDG_Pet")) {
            emit petRefused(testCard, pet, status, at);
            if (stopCard()) {
                emit ended(testCard, End::PetFailed);
            }
            return;
        }
        pets = pet;
        logs.AddCardLog(testCard, QStringLiteral("Petting watchdog, pet ") + QString::number(pet) +
                                      QStringLiteral(" of ") + QString::number(PetsPerTest) +
                                      QStringLiteral("... @") + timeStamp());
        emit petted(testCard, pet, at);
        return;
    }
    logs.AddCardLog(testCard, QStringLiteral("Waiting for timeout..."));
    currentPhase = Phase::Waiting;
    // The new interval restarts the period: the first read comes 100 ms after this tick.
    WDGTime->start(WaitIntervalMs);
    emit waiting(testCard, sinceStart());
}

void TimingTest::WDGWaitTimer() {
    bool running = false;
    if (!readRunning(running) || running) {
        return;
    }
    const qint64 at = sinceStart();
    finish();
    logs.AddCardLog(testCard, QStringLiteral("Watchdog timed out... @ ") + timeStamp());
    emit timedOut(testCard, at);
    emit ended(testCard, End::TimedOut);
}

void TimingTest::finish() {
    WDGTime->stop();
    currentPhase = Phase::Idle;
}

bool TimingTest::stopCard() {
    // The test ends whatever the stop does: a test left running on a watchdog that refused or
    // faulted would go on to a time-out the log had not announced.
    finish();
    bool stopped = false;
    try {
        stopped = accepted("WDG_Stop", WDG_Stop, testCard);
    } catch (...) {
        logs.AddCardLog(testCard, MayStillBeArmedText);
        emit ended(testCard, End::StopFailed);
        throw;
    }
    if (!stopped) {
        logs.AddCardLog(testCard, MayStillBeArmedText);
        emit ended(testCard, End::StopFailed);
    }
    return stopped;
}

void TimingTest::endAfterFault() noexcept {
    // A step that ended the test itself (a refused read, say) has stopped the card already.
    if (isRunning()) {
        // Reported after the fault that ended the test, which goes on to the caller.
        runner("timing test", [this] {
            if (stopCard()) {
                emit ended(testCard, End::Fault);
            }
        });
    }
}
