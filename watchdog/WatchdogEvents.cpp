// Watchdog event handling: arm the library's handler for the next IRQ, abort it, wait.
#include <QCheckBox>
#include <QRadioButton>

#include "procedures/CardCall.h"
#include "app/MainUnit.h"
#include "display/CardNames.h"
#include "tervex.h"

void TMainForm::WDGEventButtonClick() {
    const int32_t card = selectedCard();
    // The restart action is read now; later changes do not touch an armed handler.
    // The radios stand in kRestartChoices' order: "Mostly Soft", "Soft", none.
    const uint32_t base = SoftRestartRadio->isChecked()         ? kRestartChoices[1].base
                          : MostlySoftRestartRadio->isChecked() ? kRestartChoices[0].base
                                                                : kRestartChoices[2].base;
    const uint32_t action = base + (DisableWDGCheck->isChecked() ? 1 : 0);
    if (!callSucceeded(card, cardCall("WDG_HandleEvent", WDG_HandleEvent, card, action),
                       "WDGHandleEvent")) {
        return;
    }
    AddCardLog(card, QStringLiteral(
                         "Watchdog event handler started, press \"Abort IRQ Detect\" to cancel."));
}

void TMainForm::AbortButtonClick() {
    const int32_t card = selectedCard();
    const uint32_t result = cardCall("WDG_AbortEventRequest", WDG_AbortEventRequest, card);
    AddCardLog(card, result == 0 ? QStringLiteral("Aborting IRQ detection.")
                                 : QStringLiteral("No IRQ request to abort."));
}

void TMainForm::Button1Click() {
    cardCall("WDG_WaitForEvent", WDG_WaitForEvent, selectedCard());
}
