#include "watchdog_model.h"

#include <cmath>

namespace tervex_sim {
namespace {

constexpr uint32_t kMaxAction = 5;
constexpr double kPetFlashSeconds = 0.1;

} // namespace

std::vector<WatchdogEvent> Watchdog::advanceTo(double now) {
    std::vector<WatchdogEvent> events;
    if (state_ == WatchdogState::Running && now >= growlTime()) {
        state_ = WatchdogState::Growling;
        events.push_back({WatchdogEvent::Kind::Growl, growlTime()});
    }
    if (state_ == WatchdogState::Growling && now >= barkTime()) {
        state_ = WatchdogState::Barked;
        irqGenerated_ = true;
        redLed_ = true;
        events.push_back({WatchdogEvent::Kind::Bark, barkTime()});
        if (pendingAction_) {
            const uint32_t action = *pendingAction_;
            pendingAction_.reset();
            completedActions_.push_back(action);
            events.push_back({WatchdogEvent::Kind::RequestCompleted, barkTime(), action});
            // Odd actions also switch the timer off; the IRQ bit and red LED remain.
            if (action % 2 == 1) {
                state_ = WatchdogState::Idle;
            }
        }
    }
    return events;
}

Status Watchdog::setPeriodMs(uint32_t periodMs) {
    if (periodMs == 0) {
        return BadArgument;
    }
    periodMs_ = periodMs;
    return Ok;
}

Status Watchdog::setResetDuration(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0.0) {
        return BadArgument;
    }
    resetDuration_ = seconds;
    return Ok;
}

void Watchdog::start(double now) {
    state_ = WatchdogState::Running;
    irqGenerated_ = false;
    redLed_ = false;
    lastPet_.reset();
    restartCount(now);
}

Status Watchdog::pet(double now) {
    if (!running()) {
        return NotRunning;
    }
    state_ = WatchdogState::Running;
    lastPet_ = now;
    restartCount(now);
    return Ok;
}

Status Watchdog::stop() {
    if (state_ == WatchdogState::Idle) {
        return NotRunning;
    }
    state_ = WatchdogState::Idle;
    redLed_ = false;
    return Ok;
}

Status Watchdog::handleEvent(uint32_t action) {
    if (action > kMaxAction) {
        return BadArgument;
    }
    if (pendingAction_) {
        return RequestPending;
    }
    pendingAction_ = action;
    return Ok;
}

Status Watchdog::abortEventRequest() {
    if (!pendingAction_) {
        return NoRequestPending;
    }
    pendingAction_.reset();
    return Ok;
}

Status Watchdog::waitForEvent() const {
    return irqGenerated_ ? Ok : NoEvent;
}

bool Watchdog::running() const {
    return state_ == WatchdogState::Running || state_ == WatchdogState::Growling;
}

std::string_view Watchdog::led(double now) const {
    if (redLed_) {
        return "red";
    }
    if (state_ == WatchdogState::Growling) {
        return "amber";
    }
    if (state_ == WatchdogState::Running && lastPet_ && now < *lastPet_ + kPetFlashSeconds) {
        return "cyan";
    }
    return "green";
}

// A period written while the count runs applies from the next start or pet.
void Watchdog::restartCount(double now) {
    countStart_ = now;
    countLength_ = periodMs_ / 1000.0;
}

} // namespace tervex_sim
