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

WatchdogSection::WatchdogSection(QWidget *panel, QWidget *window, TimingTest &timingTest,
                                 EventRequest &eventRequest, std::function<int32_t()> selected)
    : QObject(window), timing_(timingTest), events_(eventRequest),
      selectedCard_(std::move(selected)) {
    setObjectName(QStringLiteral("WatchdogSection"));
    watchdogGroup_ =
        makeGroup(panel, "WatchdogGroup", QStringLiteral("Watchdog"), {8, 0, 168, 208});
    wdgEventButton_ = makeButton(watchdogGroup_, "WDGEventButton",
                                 QStringLiteral("Handle Watchdog Event"), {8, 16, 152, 24});
    // kRestartChoices' captions, in its order.
    mostlySoftRestartRadio_ =
        makeRadio(watchdogGroup_, "MostlySoftRestartRadio",
                  QString::fromUtf8(kRestartChoices[0].caption), {8, 40, 152, 16});
    softRestartRadio_ = makeRadio(watchdogGroup_, "SoftRestartRadio",
                                  QString::fromUtf8(kRestartChoices[1].caption), {8, 56, 152, 16});
    noRestartRadio_ = makeRadio(watchdogGroup_, "NoRestartRadio",
                                QString::fromUtf8(kRestartChoices[2].caption), {8, 72, 152, 16});
    noRestartRadio_->setChecked(true);
    disableWdgCheck_ = makeCheck(watchdogGroup_, "DisableWDGCheck",
                                 QString::fromUtf8(kDisableWatchdogCaption), {8, 88, 152, 16});
    abortButton_ = makeButton(watchdogGroup_, "AbortButton", QStringLiteral("Abort IRQ Detect"),
                              {8, 112, 152, 25});
    goWdgButton_ = makeButton(watchdogGroup_, "GoWDGButton", QStringLiteral("Test Watchdog Timing"),
                              {8, 144, 152, 25});
    cancelWdgButton_ = makeButton(watchdogGroup_, "CancelWDGButton",
                                  QStringLiteral("Cancel Watchdog Timing"), {8, 176, 152, 25});
    // On the window itself, over the log view: usable also when no card is listed.
    button1_ = makeButton(window, "Button1", QStringLiteral("Button1"), {104, 186, 75, 25});
    button1_->raise();

    // Tab stops once in the restart choice, at the checked radio, and the arrow keys move the
    // choice. Qt keeps one stop per group once a radio has had focus; this sets it from the start.
    for (QRadioButton *radio : {mostlySoftRestartRadio_, softRestartRadio_, noRestartRadio_}) {
        radio->setFocusPolicy(radio->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    }

    connectHandler(wdgEventButton_, &QPushButton::clicked, this, "Handle Watchdog Event",
                   [this] { WDGEventButtonClick(); });
    connectHandler(abortButton_, &QPushButton::clicked, this, "Abort IRQ Detect",
                   [this] { AbortButtonClick(); });
    connectHandler(goWdgButton_, &QPushButton::clicked, this, "Test Watchdog Timing",
                   [this] { GoWDGButtonClick(); });
    connectHandler(cancelWdgButton_, &QPushButton::clicked, this, "Cancel Watchdog Timing",
                   [this] { CancelWDGButtonClick(); });
    connectHandler(button1_, &QPushButton::clicked, this, "Button1", [this] { Button1Click(); });
}

QList<QWidget *> WatchdogSection::tabStops() const {
    return {button1_,          wdgEventButton_, mostlySoftRestartRadio_,
            softRestartRadio_, noRestartRadio_, disableWdgCheck_,
            abortButton_,      goWdgButton_,    cancelWdgButton_};
}

QRect WatchdogSection::button1Geometry() const {
    return button1_->geometry();
}

void WatchdogSection::GoWDGButtonClick() {
    timing_.start(selectedCard_());
}

void WatchdogSection::CancelWDGButtonClick() {
    timing_.cancel(selectedCard_());
}

void WatchdogSection::WDGEventButtonClick() {
    // The restart action is read now; later changes do not touch an armed handler.
    // The radios stand in kRestartChoices' order: "Mostly Soft", "Soft", none.
    const RestartChoice &choice = softRestartRadio_->isChecked()         ? kRestartChoices[1]
                                  : mostlySoftRestartRadio_->isChecked() ? kRestartChoices[0]
                                                                         : kRestartChoices[2];
    events_.arm(selectedCard_(), EventRequest::actionCode(choice, disableWdgCheck_->isChecked()));
}

void WatchdogSection::AbortButtonClick() {
    events_.abort(selectedCard_());
}

void WatchdogSection::Button1Click() {
    events_.wait(selectedCard_());
}
