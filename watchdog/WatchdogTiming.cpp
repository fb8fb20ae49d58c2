// Watchdog timing test: arm, pet five times a second apart, then wait for the time-out. A
// watchdog the test armed is never left counting unpetted: whatever ends the test before the
// time-out (cancel, a new test, a call that fails or raises a fault, closing) stops it, and a
// stop that does not succeed is never logged as one.
#include <QTimer>

#include "procedures/CardCall.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "app/Tag.h"
#include "display/CardText.h"
#include "tervex.h"

namespace {

constexpr uint32_t PetsPerTest = 5;
constexpr int PetIntervalMs = 1000;
constexpr int WaitIntervalMs = 100;

const QString CancelledText = QStringLiteral("Watchdog timing cancelled.");
// After a stop that failed or raised a fault: the test has ended, the watchdog may count on.
const QString MayStillBeArmedText =
    QStringLiteral("Watchdog may still be armed: it could not be stopped.");

} // namespace

void TMainForm::GoWDGButtonClick() {
    const int32_t card = selectedCard();
    if (WDGTime->isActive()) {
        const int32_t tested = tagOf(WDGTime);
        // A restart on the same card says so with its own lines.
        if (stopTimingTest() && tested != card) {
            AddCardLog(tested, CancelledText);
        }
    }
    // Armed only when the period and the reset duration are set as the test expects them.
    double resetDuration = 1.0;
    if (!callSucceeded(card,
                       cardCall("TERVEX_GenericVendorWrite", TERVEX_GenericVendorWrite, card,
                                TERVEX_PERIOD_REQUEST, 4000, TERVEX_PERIOD_INDEX, 0, nullptr),
                       "TERVEXGenericVendorWrite") ||
        !callSucceeded(card,
                       cardCall("WDG_SetResetDuration", WDG_SetResetDuration, card, &resetDuration),
                       "WDGSetResetDuration") ||
        !callSucceeded(card, cardCall("WDG_Start", WDG_Start, card), "WDGStart")) {
        return;
    }
    AddCardLog(card, QStringLiteral("Watchdog timing started... @ ") + timeStamp());
    AddCardLog(card,
               QStringLiteral(
                   "The card will show a Solid-Green LED to indicate the firmware is ready. Each "
                   "time the watchdog receives a \"Pet\" the Green LED will flash Cyan. The "
                   "Watchdog Early Warning of Imminent Timeout \"Growl\" will cause the "
                   "Solid-Green LED to turn Solid-Amber. The actual Watchdog Timeout \"Bark\" "
                   "will turn the LED Solid-Red."));
    if (TCardData *record = cardRecord(card)) {
        record->PetCount = 0;
    }
    // A new handler and interval restart the period, also when a test was already running.
    setTag(WDGTime, card);
    WDGTimeHandler = &TMainForm::WDGPetTimer;
    WDGTime->start(PetIntervalMs);
}

bool TMainForm::testedWatchdogRunning(int32_t card, bool &running) {
    uint32_t cell = 0;
    const uint32_t status = cardCall("WDG_ReadStatus", WDG_ReadStatus, card, &cell);
    if (status != 0) {
        // Not a time-out: the card can no longer be watched, so the test ends here.
        AddCardLog(card, callErrorText(status, "WDGReadStatus"));
        stopTimingTest();
        return false;
    }
    // Bit 0 of the status byte stays set until the watchdog times out.
    running = (cell & 0x01u) != 0;
    return true;
}

void TMainForm::WDGPetTimer() {
    try {
        const int32_t card = tagOf(WDGTime);
        bool running = false;
        if (!testedWatchdogRunning(card, running)) {
            return;
        }
        if (!running) {
            AddCardLog(card, QStringLiteral("Watchdog timed out early!"));
            WDGTime->stop();
            return;
        }
        TCardData *record = cardRecord(card);
        // Counted once the pet has been issued: a pet that failed or raised never counts.
        const uint32_t pet = record ? record->PetCount + 1 : PetsPerTest + 1;
        if (pet <= PetsPerTest) {
            if (const uint32_t status = cardCall("WDG_Pet", WDG_Pet, card); status != 0) {
                AddCardLog(card, callErrorText(status, "WDGPet"));
                stopTimingTest();
                return;
            }
            record->PetCount = pet;
            AddCardLog(card, QStringLiteral("Petting watchdog, pet ") + QString::number(pet) +
                                 QStringLiteral(" of 5... @") + timeStamp());
        } else {
            AddCardLog(card, QStringLiteral("Waiting for timeout..."));
            setWDGTimeHandler(&TMainForm::WDGWaitTimer);
            WDGTime->setInterval(WaitIntervalMs);
        }
    } catch (...) {
        endTestAfterFault();
        throw;
    }
}

void TMainForm::WDGWaitTimer() {
    try {
        const int32_t card = tagOf(WDGTime);
        bool running = false;
        if (testedWatchdogRunning(card, running) && !running) {
            AddCardLog(card, QStringLiteral("Watchdog timed out... @ ") + timeStamp());
            WDGTime->stop();
        }
    } catch (...) {
        endTestAfterFault();
        throw;
    }
}

void TMainForm::endTestAfterFault() noexcept {
    // A step that ended the test itself (a failed read, say) has stopped the timer already.
    if (WDGTime->isActive()) {
        // Reported after the fault that ended the test, which goes on to the report.
        runHandler("timing test", [this] { stopTimingTest(); });
    }
}

void TMainForm::CancelWDGButtonClick() {
    if (!WDGTime->isActive()) {
        AddCardLog(selectedCard(), QStringLiteral("Watchdog timing was not running."));
        return;
    }
    // The card under test, whichever card is selected now.
    const int32_t card = tagOf(WDGTime);
    if (stopTimingTest()) {
        AddCardLog(card, CancelledText);
    }
}

bool TMainForm::stopTimingTest() {
    const int32_t card = tagOf(WDGTime);
    // The test ends whatever the stop does: a test left running on a watchdog that refused or
    // faulted would go on to a time-out the log had not announced.
    WDGTime->stop();
    uint32_t status = 0;
    try {
        status = cardCall("WDG_Stop", WDG_Stop, card);
    } catch (...) {
        AddCardLog(card, MayStillBeArmedText);
        throw;
    }
    if (!callSucceeded(card, status, "WDGStop")) {
        AddCardLog(card, MayStillBeArmedText);
        return false;
    }
    return true;
}
