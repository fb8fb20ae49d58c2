// The watchdog timer of one card as a function of time: callers advance it to the present
// before each operation, and it reports the growl, bark and request completion that fell due,
// each at the moment it happened.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tervex_sim.h"

namespace tervex_sim {

struct WatchdogEvent {
    enum class Kind { Growl, Bark, RequestCompleted };
    Kind kind;
    double time;
    uint32_t action = 0; // for RequestCompleted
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
    std::optional<uint32_t> pendingAction() const { return pendingAction_; }
    const std::vector<uint32_t> &completedActions() const { return completedActions_; }

private:
    void restartCount(double now);
    double growlTime() const { return countStart_ + 0.75 * countLength_; }
    double barkTime() const { return countStart_ + countLength_; }

    WatchdogState state_ = WatchdogState::Idle;
    uint32_t periodMs_ = 4000;
    double resetDuration_ = 1.0;
    double countStart_ = 0.0;
    double countLength_ = 0.0; // seconds; the period in force when the count was restarted
    std::optional<double> lastPet_;
    bool irqGenerated_ = false;
    bool redLed_ = false;
    std::optional<uint32_t> pendingAction_;
    std::vector<uint32_t> completedActions_;
};

} // namespace tervex_sim
