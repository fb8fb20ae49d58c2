// The status byte's bits as masks, and the byte of a card whose sensors are all fine.
#pragma once

#include <cstdint>

#include "tervex.h"

namespace status_masks {

inline constexpr uint32_t kRunning = TERVEX_STATUS_MASK(TERVEX_STATUS_RUNNING);
inline constexpr uint32_t kTemperatureGood = TERVEX_STATUS_MASK(TERVEX_STATUS_TEMPERATURE_GOOD);
inline constexpr uint32_t kIsolatedIn1 = TERVEX_STATUS_MASK(TERVEX_STATUS_ISOLATED_IN_1);
inline constexpr uint32_t kIsolatedIn0 = TERVEX_STATUS_MASK(TERVEX_STATUS_ISOLATED_IN_0);
inline constexpr uint32_t kFanGood = TERVEX_STATUS_MASK(TERVEX_STATUS_FAN_GOOD);
inline constexpr uint32_t kNoOvervoltage = TERVEX_STATUS_MASK(TERVEX_STATUS_NO_OVERVOLTAGE);
inline constexpr uint32_t kNoUndervoltage = TERVEX_STATUS_MASK(TERVEX_STATUS_NO_UNDERVOLTAGE);
inline constexpr uint32_t kIrqGenerated = TERVEX_STATUS_MASK(TERVEX_STATUS_IRQ_GENERATED);

// Temperature good, fan good, no over- or undervoltage; watchdog idle, isolated inputs low.
inline constexpr uint32_t kHealthy = kTemperatureGood | kFanGood | kNoOvervoltage | kNoUndervoltage;

} // namespace status_masks
