// The watchdog timer of one card as a function of time: callers advance it to the present
// before and after each operation, and it reports the growl, bark, request completion and LED
// changes that fell due, each at the moment it happened.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "channel_protocol.h"
#include "virtual_card_view.h"

namespace tervex_sim {

struct WatchdogEvent {
    enum class Kind { Growl, Bark, RequestCompleted, Led };
    Kind kind;
    double time;
    uint32_t action = 0;  // for RequestCompleted
    std::string_view led; // for Led: the colour it shows from now on
};

class Watchdog {
public:
    std::vector<WatchdogEvent> advanceTo(double now);

    Status setPeriodMs(uint32_t periodMs);
    Status setResetDuration(double seconds);
    void start(double now);
    Status pet(double now);
    Status stop();
    Status handleEvent(uint32_t action);
    Status abortEventRequest();
    Status waitForEvent() const;

    WatchdogState state() const { return state_; }
    bool running() const;
    bool irqGenerated() const { return irqGenerated_; }
    uint32_t periodMs() const { return periodMs_; }
    double resetDuration() const { return resetDuration_; }
    std::string_view led(double now) const;
    // Seconds until the bark while the count runs, else 0.
    double timeLeft(double now) const;
    // Whether the reset line is held: for the reset duration after a bark.
    bool resetHeld(double now) const;
    std::optional<uint32_t> pendingAction() const { return pendingAction_; }
    const std::vector<uint32_t> &completedActions() const { return completedActions_; }

private:
    void restartCount(double now);
    // The earliest moment after which the state or the LED changes by itself, if it is due.
    std::optional<double> nextChangeBy(double now) const;
    void bark(std::vector<WatchdogEvent> &events);
    void noteLed(double now, std::vector<WatchdogEvent> &events);
    double growlTime() const { return countStart_ + 0.75 * countLength_; }
    double barkTime() const { return countStart_ + countLength_; }

    WatchdogState state_ = WatchdogState::Idle;
    uint32_t periodMs_ = 4000;
    double resetDuration_ = 1.0;
    double countStart_ = 0.0;
    double countLength_ = 0.0;         // seconds; the period in force when the count was restarted
    std::optional<double> flashUntil_; // the cyan flash of the last pet
    std::optional<double> lastBark_;
    std::string_view shownLed_ = tervex::kLedGreen; // the colour last reported
    bool irqGenerated_ = false;
    bool redLed_ = false;
    std::optional<uint32_t> pendingAction_;
    std::vector<uint32_t> completedActions_;
};

} // namespace tervex_sim
