// What a virtual card shows of itself at one moment: the state the control interface hands to
// tests and the live channel reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card_status.h"
#include "tervex.h"

namespace tervex_sim {

// Status codes the virtual card returns: those every card of the library shares.
using Status = tervex::Status;
using enum tervex::Status;

enum class WatchdogState { Idle, Running, Growling, Barked };

struct PwmChannel {
    uint8_t duty = 128;
    bool running = false;
};

struct CardView {
    WatchdogState watchdog = WatchdogState::Idle;
    uint32_t periodMs = 0;
    double resetDuration = 0.0;
    std::string led; // one of tervex::kLedColours
    bool irqGenerated = false;
    std::optional<uint32_t> pendingAction;  // armed event request
    std::vector<uint32_t> completedActions; // restart actions recorded on barks
    uint8_t inputs = 0;                     // as DI_ReadAll reports them now
    uint8_t outputs = 0;
    PwmChannel pwm[TERVEX_PWM_CHANNEL_COUNT];
    uint32_t tone = 0;
    bool adcEnabled = false;
    double timeLeft = 0.0;  // seconds until the bark while the count runs
    bool resetHeld = false; // the reset line held for the reset duration after a bark
    double temperature = 0.0;
    double analog[TERVEX_ANALOG_COUNT] = {}; // the readings, whether the converter is up or not
    bool fanGood = true;
};

} // namespace tervex_sim
