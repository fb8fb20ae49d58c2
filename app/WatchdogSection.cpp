/*
 * Builds the watchdog controls and hands their clicks to two workers: the timing buttons start and
 * cancel a TimingTest, the others call arm, abort or wait on an EventRequest. Each handler asks
 * for the selected card at the click and stores nothing, so the choices live in the widgets alone.
 * The restart radios and the disable box send nothing when changed; they are read together when an
 * event handler is armed.
 */
#include "app/WatchdogSection.h"

#include <utility>

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "display/CardNames.h"
#include "watchdog/EventRequest.h"
#include "watchdog/TimingTest.h"

// The section belongs to `window`, though its group sits in `panel`; both workers are held by
// reference and must outlive the clicks.
WatchdogSection::WatchdogSection(QWidget *panel, QWidget *window, TimingTest &timingTest,
                                 EventRequest &eventRequest, std::function<int32_t()> selected)
    : QObject(window), timing(timingTest), events(eventRequest), selectedCard(std::move(selected)) {
    setObjectName(QStringLiteral("WatchdogSection"));
    WatchdogGroup = makeGroup(panel, "WatchdogGroup", QStringLiteral("Watchdog"), {8, 0, 168, 208});
    WDGEventButton = makeButton(WatchdogGroup, "WDGEventButton",
                                QStringLiteral("Handle Watchdog Event"), {8, 16, 152, 24});
    // kRestartChoices' captions, in its order.
    MostlySoftRestartRadio =
        makeRadio(WatchdogGroup, "MostlySoftRestartRadio",
                  QString::fromUtf8(kRestartChoices[0].caption), {8, 40, 152, 16});
    SoftRestartRadio = makeRadio(WatchdogGroup, "SoftRestartRadio",
                                 QString::fromUtf8(kRestartChoices[1].caption), {8, 56, 152, 16});
    NoRestartRadio = makeRadio(WatchdogGroup, "NoRestartRadio",
                               QString::fromUtf8(kRestartChoices[2].caption), {8, 72, 152, 16});
    // Must come before the focus loop below, which gives the Tab stop to the radio that is checked
    // by then.
    NoRestartRadio->setChecked(true);
    DisableWDGCheck = makeCheck(WatchdogGroup, "DisableWDGCheck",
                                QString::fromUtf8(kDisableWatchdogCaption), {8, 88, 152, 16});
    AbortButton = makeButton(WatchdogGroup, "AbortButton", QStringLiteral("Abort IRQ Detect"),
                             {8, 112, 152, 25});
    GoWDGButton = makeButton(WatchdogGroup, "GoWDGButton", QStringLiteral("Test Watchdog Timing"),
                             {8, 144, 152, 25});
    CancelWDGButton = makeButton(WatchdogGroup, "CancelWDGButton",
                                 QStringLiteral("Cancel Watchdog Timing"), {8, 176, 152, 25});
    // On the window itself, over the log view: usable also when no card is listed.
    Button1 = makeButton(window, "Button1", QStringLiteral("Button1"), {104, 186, 75, 25});
    // Puts the button above those children of the window that exist by now; one created or raised
    // later would stack over it.
    Button1->raise();

    // Tab stops once in the restart choice, at the checked radio, and the arrow keys move the
    // choice. Qt keeps one stop per group once a radio has had focus; this sets it from the start.
    for (QRadioButton *radio : {MostlySoftRestartRadio, SoftRestartRadio, NoRestartRadio}) {
        // StrongFocus takes Tab and clicks, ClickFocus just clicks: at start Tab reaches
        // NoRestartRadio and passes over the other two.
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }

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

// Lists all three radios although one takes Tab at a time, so that the stop keeps its place in the
// chain when the choice moves.
QList<QWidget *> WatchdogSection::tabStops() const {
    return {Button1,          WDGEventButton, MostlySoftRestartRadio,
            SoftRestartRadio, NoRestartRadio, DisableWDGCheck,
            AbortButton,      GoWDGButton,    CancelWDGButton};
}

// Relative to the window, the button's parent, not to the panel or the screen.
QRect WatchdogSection::button1Geometry() const {
    return Button1->geometry();
}

void WatchdogSection::GoWDGButtonClick() {
    timing.start(selectedCard());
}

// The card is asked for anew, so after a change of selection this passes the new card, not the one
// the test was started on.
void WatchdogSection::CancelWDGButtonClick() {
    timing.cancel(selectedCard());
}

void WatchdogSection::WDGEventButtonClick() {
    // The restart action is read now; later changes do not touch an armed handler.
    // The radios stand in kRestartChoices' order: "Mostly Soft", "Soft", none.
    const RestartChoice &choice = SoftRestartRadio->isChecked()         ? kRestartChoices[1]
                                  : MostlySoftRestartRadio->isChecked() ? kRestartChoices[0]
                                                                        : kRestartChoices[2];
    // Folds the radio choice and the box into one code, so `events` gets a value and no link to
    // the widgets. With the radios untouched the choice is kRestartChoices[2].
    events.arm(selectedCard(), EventRequest::actionCode(choice, DisableWDGCheck->isChecked()));
}

void WatchdogSection::AbortButtonClick() {
    events.abort(selectedCard());
}

// Passes the card alone; the restart choice reaches `events` through arm, not from here.
void WatchdogSection::Button1Click() {
    events.wait(selectedCard());
}
