// Status codes every kind of card returns for what is not a failing kernel call.
#pragma once

#include <cstdint>

namespace tervex {

enum Status : uint32_t {
    Ok = 0,
    NoSuchCard = 1,       // card number outside the table
    NotRunning = 2,       // pet or stop with the watchdog disarmed
    NoRequestPending = 3, // abort or wait with nothing armed
    RequestPending = 4,   // a second event request while one is pending
    BadArgument = 5,      // null pointer, channel or action out of range, bad length
    AdcDisabled = 6,      // analog read with the converter powered down
    NoEvent = 7,          // wait returned without a watchdog event
};

} // namespace tervex
