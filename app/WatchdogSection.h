// The window's "Watchdog" group (the timing test and the event request) and Button1, which lies
// on the window over the log view. Its handlers hand each click to the procedure, on the card
// selected at the click; the procedures log to the cards' logs, which the window shows.
#pragma once

#include <cstdint>
#include <functional>

#include <QList>
#include <QObject>
#include <QRect>

class EventRequest;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QWidget;
class TimingTest;

class WatchdogSection : public QObject {
    Q_OBJECT

public:
    // Builds the group in `panel` and Button1 on `window`, which owns the section; `selected`
    // gives the card selected at a click.
    WatchdogSection(QWidget *panel, QWidget *window, TimingTest &timingTest,
                    EventRequest &eventRequest, std::function<int32_t()> selected);

    // Button1, then the group top to bottom.
    QList<QWidget *> tabStops() const;
    // Where Button1 lies over the log view, in the window's coordinates.
    QRect button1Geometry() const;

private:
    void GoWDGButtonClick();
    void CancelWDGButtonClick();
    void WDGEventButtonClick();
    void AbortButtonClick();
    void Button1Click();

    TimingTest &timing;
    EventRequest &events;
    std::function<int32_t()> selectedCard;

    QGroupBox *WatchdogGroup = nullptr;
    QPushButton *WDGEventButton = nullptr;
    QRadioButton *MostlySoftRestartRadio = nullptr;
    QRadioButton *SoftRestartRadio = nullptr;
    QRadioButton *NoRestartRadio = nullptr;
    QCheckBox *DisableWDGCheck = nullptr;
    QPushButton *AbortButton = nullptr;
    QPushButton *GoWDGButton = nullptr;
    QPushButton *CancelWDGButton = nullptr;
    QPushButton *Button1 = nullptr;
};
