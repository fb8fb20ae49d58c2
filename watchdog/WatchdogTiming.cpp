// Watchdog timing test: arm, pet five times a second apart, then wait for the time-out.
#include <QTimer>

#include "app/CardText.h"
#include "app/MainUnit.h"
#include "app/Tag.h"
#include "tervex.h"

namespace {

constexpr uint32_t PetsPerTest = 5;
constexpr int PetIntervalMs = 1000;
constexpr int WaitIntervalMs = 100;

// Bit 0 of the status byte stays set until the watchdog times out.
bool watchdogRunning(int32_t card) {
    uint32_t cell = 0;
    WDG_ReadStatus(card, &cell);
    return (cell & 0x01u) != 0;
}

} // namespace

void TMainForm::GoWDGButtonClick() {
    const int32_t card = selectedCard();
    TERVEX_GenericVendorWrite(card, 0x40, 4000, 0x55, 0, nullptr);
    double resetDuration = 1.0;
    WDG_SetResetDuration(card, &resetDuration);
    WDG_Start(card);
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

void TMainForm::WDGPetTimer() {
    const int32_t card = tagOf(WDGTime);
    if (!watchdogRunning(card)) {
        AddCardLog(card, QStringLiteral("Watchdog timed out early!"));
        WDGTime->stop();
        return;
    }
    TCardData *record = cardRecord(card);
    const uint32_t pets = record ? ++record->PetCount : PetsPerTest + 1;
    if (pets <= PetsPerTest) {
        WDG_Pet(card);
        AddCardLog(card, QStringLiteral("Petting watchdog, pet ") + QString::number(pets) +
                             QStringLiteral(" of 5... @") + timeStamp());
    } else {
        AddCardLog(card, QStringLiteral("Waiting for timeout..."));
        setWDGTimeHandler(&TMainForm::WDGWaitTimer);
        WDGTime->setInterval(WaitIntervalMs);
    }
}

void TMainForm::WDGWaitTimer() {
    const int32_t card = tagOf(WDGTime);
    if (!watchdogRunning(card)) {
        AddCardLog(card, QStringLiteral("Watchdog timed out... @ ") + timeStamp());
        WDGTime->stop();
    }
}

void TMainForm::CancelWDGButtonClick() {
    const int32_t card = selectedCard();
    if (WDGTime->isActive()) {
        WDG_Stop(card);
        WDGTime->stop();
        AddCardLog(card, QStringLiteral("Watchdog timing cancelled."));
    } else {
        AddCardLog(card, QStringLiteral("Watchdog timing was not running."));
    }
}
