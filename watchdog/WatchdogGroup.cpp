// The "Watchdog" group: timing test and event handling controls, and Button1 on the window.
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "display/CardNames.h"

// Creates the watchdog controls and then connects the five buttons to their click handlers. The
// radios and the check box have no handler here: WDGEventButtonClick reads them when it arms the
// event handler, so changing them has no effect until that button is clicked. Captions and restart
// values come from the same kRestartChoices entries, which ties each radio to its index in both
// places.
void TMainForm::buildWatchdogGroup() {
    WatchdogGroup =
        makeGroup(ControlPanel, "WatchdogGroup", QStringLiteral("Watchdog"), {8, 0, 168, 208});
    WDGEventButton = makeButton(WatchdogGroup, "WDGEventButton",
                                QStringLiteral("Handle Watchdog Event"), {8, 16, 152, 24});
    // kRestartChoices' captions, in its order.
    MostlySoftRestartRadio =
        makeRadio(WatchdogGroup, "MostlySoftRestartRadio",
                  QString::fromUtf8(kRestartChoices[0].caption), {8, 40, 152, 16});
    // Index 1 must match the one WDGEventButtonClick uses for this radio; otherwise the caption
    // would promise one restart action and the handler would arm another.
    SoftRestartRadio = makeRadio(WatchdogGroup, "SoftRestartRadio",
                                 QString::fromUtf8(kRestartChoices[1].caption), {8, 56, 152, 16});
    NoRestartRadio = makeRadio(WatchdogGroup, "NoRestartRadio",
                               QString::fromUtf8(kRestartChoices[2].caption), {8, 72, 152, 16});
    // Starts with no restart selected, the same choice the click handler falls back to when
    // neither of the other two radios is checked.
    NoRestartRadio->setChecked(true);
    // Independent of the radios: when checked, it adds 1 to the chosen restart base.
    DisableWDGCheck = makeCheck(WatchdogGroup, "DisableWDGCheck",
                                QString::fromUtf8(kDisableWatchdogCaption), {8, 88, 152, 16});
    AbortButton = makeButton(WatchdogGroup, "AbortButton", QStringLiteral("Abort IRQ Detect"),
                             {8, 112, 152, 25});
    GoWDGButton = makeButton(WatchdogGroup, "GoWDGButton", QStringLiteral("Test Watchdog Timing"),
                             {8, 144, 152, 25});
    CancelWDGButton = makeButton(WatchdogGroup, "CancelWDGButton",
                                 QStringLiteral("Cancel Watchdog Timing"), {8, 176, 152, 25});
    // On the window itself, over the log view: usable also when no card is listed.
    Button1 = makeButton(this, "Button1", QStringLiteral("Button1"), {104, 186, 75, 25});

    // Connections come last, when every control the handlers read has been created.
    connectHandler(WDGEventButton, &QPushButton::clicked, this, "Handle Watchdog Event",
                   [this] { WDGEventButtonClick(); });
    connectHandler(AbortButton, &QPushButton::clicked, this, "Abort IRQ Detect",
                   [this] { AbortButtonClick(); });
    connectHandler(GoWDGButton, &QPushButton::clicked, this, "Test Watchdog Timing",
                   [this] { GoWDGButtonClick(); });
    connectHandler(CancelWDGButton, &QPushButton::clicked, this, "Cancel Watchdog Timing",
                   [this] { CancelWDGButtonClick(); });
    connectHandler(Button1, &QPushButton::clicked, this, "Button1", [this] { Button1Click(); });
}
