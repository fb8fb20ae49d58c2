/*
 * Models the watchdog as a state machine on the caller's clock: Idle, Running, Growling, Barked.
 * Starting or petting begins a count, and advanceTo carries out the growl, bark and end of a pet
 * flash that have fallen due. Operations judge by the stored state, so a pet after the bark time
 * still succeeds unless advanceTo ran first. The LED colour is derived from the state and reported
 * when it differs from the last one reported.
 */
#include "watchdog_model.h"

#include <algorithm>
#include <cmath>

namespace tervex_sim {
namespace {

// The highest base action, 4, plus 1 for disabling the timer.
constexpr uint32_t kMaxAction = 5;
constexpr double kPetFlashSeconds = 0.1;

} // namespace

// Steps through the moments that fell due in order, so that each LED colour shown in between
// is reported at the moment it began, and ends with what an operation just changed.
std::vector<WatchdogEvent> Watchdog::advanceTo(double now) {
    std::vector<WatchdogEvent> events;
    // Each pass clears the flash or moves the state on, so the loop ends. A late call that covers
    // both growl and bark takes a pass for each.
    while (const auto moment = nextChangeBy(now)) {
        // With a pet at 10.0 the flash ends at 10.1; advancing to 10.5 clears it at moment 10.1,
        // so the return to green carries 10.1. Left set, it would be found due again on every
        // pass.
        if (flashUntil_ && *flashUntil_ <= *moment) {
            flashUntil_.reset();
        }
        if (state_ == WatchdogState::Running && growlTime() <= *moment) {
            state_ = WatchdogState::Growling;
            events.push_back({WatchdogEvent::Kind::Growl, growlTime(), 0, {}});
        } else if (state_ == WatchdogState::Growling && barkTime() <= *moment) {
            bark(events);
        }
        noteLed(*moment, events);
    }
    noteLed(now, events);
    return events;
}

void Watchdog::bark(std::vector<WatchdogEvent> &events) {
    state_ = WatchdogState::Barked;
    irqGenerated_ = true;
    redLed_ = true;
    lastBark_ = barkTime();
    events.push_back({WatchdogEvent::Kind::Bark, barkTime(), 0, {}});
    // A request is used up by one bark; the next bark needs a new handleEvent.
    if (pendingAction_) {
        const uint32_t action = *pendingAction_;
        pendingAction_.reset();
        completedActions_.push_back(action);
        events.push_back({WatchdogEvent::Kind::RequestCompleted, barkTime(), action, {}});
        // Odd actions also switch the timer off; the IRQ bit and red LED remain.
        if (action % 2 == 1) {
            // From here stop answers NotRunning, so the red LED stays until the next start.
            state_ = WatchdogState::Idle;
        }
    }
}

std::optional<double> Watchdog::nextChangeBy(double now) const {
    std::optional<double> next = flashUntil_;
    const auto consider = [&next](double moment) {
        next = next ? std::min(*next, moment) : moment;
    };
    // Idle and Barked have no timed step of their own.
    if (state_ == WatchdogState::Running) {
        consider(growlTime());
    } else if (state_ == WatchdogState::Growling) {
        consider(barkTime());
    }
    return next && *next <= now ? next : std::nullopt;
}

void Watchdog::noteLed(double now, std::vector<WatchdogEvent> &events) {
    const std::string_view colour = led(now);
    if (colour != shownLed_) {
        shownLed_ = colour;
        events.push_back({WatchdogEvent::Kind::Led, now, 0, colour});
    }
}

Status Watchdog::setPeriodMs(uint32_t periodMs) {
    if (periodMs == 0) {
        return BadArgument;
    }
    periodMs_ = periodMs;
    return Ok;
}

Status Watchdog::setResetDuration(double seconds) {
    // NaN compares false with 0.0, so the sign test alone would let it through. Zero is allowed
    // and means the line is never held.
    if (!std::isfinite(seconds) || seconds < 0.0) {
        return BadArgument;
    }
    resetDuration_ = seconds;
    return Ok;
}

void Watchdog::start(double now) {
    // Clears the traces of an earlier bark, including a reset still being held, but keeps a
    // pending event request armed.
    state_ = WatchdogState::Running;
    irqGenerated_ = false;
    redLed_ = false;
    flashUntil_.reset();
    lastBark_.reset();
    restartCount(now);
}

Status Watchdog::pet(double now) {
    if (!running()) {
        return NotRunning;
    }
    // A pet during the growl returns to Running; after a bark only start arms the watchdog again.
    state_ = WatchdogState::Running;
    flashUntil_ = now + kPetFlashSeconds;
    restartCount(now);
    return Ok;
}

Status Watchdog::stop() {
    if (state_ == WatchdogState::Idle) {
        return NotRunning;
    }
    // Also accepted after a bark. The IRQ flag and bark time stay, so waitForEvent still succeeds
    // and a reset hold runs to its end.
    state_ = WatchdogState::Idle;
    redLed_ = false;
    flashUntil_.reset();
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
    // Returns at once and does not consume the event: repeated calls succeed until start clears
    // the flag.
    return irqGenerated_ ? Ok : NoEvent;
}

bool Watchdog::running() const {
    return state_ == WatchdogState::Running || state_ == WatchdogState::Growling;
}

std::string_view Watchdog::led(double now) const {
    // Red comes first because it must outlast the change to Idle after an odd action.
    if (redLed_) {
        return tervex::kLedRed;
    }
    if (state_ == WatchdogState::Growling) {
        return tervex::kLedAmber;
    }
    if (state_ == WatchdogState::Running && flashUntil_ && now < *flashUntil_) {
        return tervex::kLedCyan;
    }
    return tervex::kLedGreen;
}

double Watchdog::timeLeft(double now) const {
    // Clamped because `now` may be past the bark before advanceTo has run.
    return running() ? std::max(0.0, barkTime() - now) : 0.0;
}

bool Watchdog::resetHeld(double now) const {
    // The end is exclusive: a bark at 20.0 with a duration of 2.5 holds from 20.0 until just
    // before 22.5. A duration changed meanwhile alters a hold in progress.
    return lastBark_ && now >= *lastBark_ && now < *lastBark_ + resetDuration_;
}

// A period written while the count runs applies from the next start or pet.
void Watchdog::restartCount(double now) {
    countStart_ = now;
    // Dividing by 1000.0 keeps the fraction: 1500 ms gives 1.5 s, where integer division would
    // give 1.
    countLength_ = periodMs_ / 1000.0;
}

} // namespace tervex_sim
