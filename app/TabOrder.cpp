// The keyboard's way through the window: the card list, the log view with Button1 over it,
// then the control panel's three columns, each top to bottom.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/MainUnit.h"
#include "app/PwmSpeakerSection.h"
#include "app/StatusSection.h"

void TMainForm::chainTabOrder() {
    QList<QWidget *> chain = {CardCombo, LogMemo, Button1,
                              // Watchdog.
                              WDGEventButton, MostlySoftRestartRadio, SoftRestartRadio,
                              NoRestartRadio, DisableWDGCheck, AbortButton, GoWDGButton,
                              CancelWDGButton};
    // PWM, then speaker, temperature and status.
    chain << pwmSpeakerSection->tabStops() << statusSection->tabStops();
    // Digital outputs as they stand, then the two input switches.
    chain << QList<QWidget *>{DOCheck0, DOCheck4, DOCheck3, DOCheck1, DOCheck2, DICheck, ADCCheck};
    for (qsizetype next = 1; next < chain.size(); ++next) {
        setTabOrder(chain[next - 1], chain[next]);
    }
    // Tab stops once in the restart choice, at the checked radio, and the arrow keys move the
    // choice. Qt keeps one stop per group once a radio has had focus; this sets it from the start.
    for (QRadioButton *radio : {MostlySoftRestartRadio, SoftRestartRadio, NoRestartRadio}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
