// The keyboard's way through the window: the card list, the log view with Button1 over it,
// then the control panel's three columns, each top to bottom.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/InputsSection.h"
#include "app/MainUnit.h"
#include "app/OutputsSection.h"
#include "app/PwmSpeakerSection.h"
#include "app/StatusSection.h"
#include "app/WatchdogSection.h"

void TMainForm::chainTabOrder() {
    QList<QWidget *> chain{CardCombo, LogMemo};
    // Button1 and the Watchdog group, then PWM below it.
    chain += watchdogSection->tabStops();
    // The PWM group, the speaker, then temperature and status.
    chain += pwmSpeakerSection->tabStops();
    chain += statusSection->tabStops();
    // Digital outputs as they stand, then the two input switches.
    chain += outputsSection->tabStops();
    chain += inputsSection->tabStops();
    for (qsizetype next = 1; next < chain.size(); ++next) {
        setTabOrder(chain[next - 1], chain[next]);
    }
}
