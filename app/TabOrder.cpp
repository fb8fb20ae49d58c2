// The keyboard's way through the window: the card list, the log view with Button1 over it,
// then the control panel's three columns, each top to bottom.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "app/InputsSection.h"
#include "app/MainUnit.h"
#include "app/OutputsSection.h"

void TMainForm::chainTabOrder() {
    QList<QWidget *> chain = {CardCombo, LogMemo, Button1,
                              // Watchdog, then PWM below it.
                              WDGEventButton, MostlySoftRestartRadio, SoftRestartRadio,
                              NoRestartRadio, DisableWDGCheck, AbortButton, GoWDGButton,
                              CancelWDGButton, DutyCycleTrack, PWMButton0, PWMStopButton0,
                              PWMButton1, PWMStopButton1, PWMButton2, PWMStopButton2, PWMButton3,
                              PWMStopButton3, PWMButton4, PWMStopButton4,
                              // Speaker, temperature and status.
                              SpeakerOffButton, SpeakerFEFFButton, Speaker2kButton,
                              Speaker100Button, TempButton, StatusButton};
    // Digital outputs as they stand, then the two input switches.
    chain << outputsSection->tabStops() << inputsSection->tabStops();
    for (qsizetype next = 1; next < chain.size(); ++next) {
        setTabOrder(chain[next - 1], chain[next]);
    }
    // Tab stops once in the restart choice, at the checked radio, and the arrow keys move the
    // choice. Qt keeps one stop per group once a radio has had focus; this sets it from the start.
    for (QRadioButton *radio : {MostlySoftRestartRadio, SoftRestartRadio, NoRestartRadio}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
