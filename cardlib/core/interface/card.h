// What the card library asks of every kind of card. The library checks the card number and the
// pointers, applies the fault rules and writes the trace; a card only does the operation. Each
// method returns a status and fills its out-arguments only on success; `now` is the library's
// clock in seconds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card_status.h"
#include "tervex.h"

namespace tervex {

using AnalogValues = std::array<double, TERVEX_ANALOG_COUNT>;

// Something a card did by itself, as the channel protocol names its events: a growl, a bark, a
// completed request (with its action), an LED event (with the colour it shows from then on).
struct CardEvent {
    std::string kind;
    double time = 0.0;
    std::optional<uint32_t> action;
    std::string colour;
};

class Card {
public:
    Card() = default;
    Card(const Card &) = delete;
    Card &operator=(const Card &) = delete;
    virtual ~Card() = default;

    // What kind of card this is, as the live channel names it (kKindVirtual, kKindLinux of the
    // channel protocol).
    virtual const char *kind() const = 0;

    // Starting the watchdog is the one operation every kind does. A kind writes the others it
    // supports; the rest answer NotSupported here and write nothing.
    virtual uint32_t start(double now) = 0;

    // Brings the card to `now`; the events that fell due since the last call, in order. A card
    // that raises no events of its own has none.
    virtual std::vector<CardEvent> advanceTo(double /*now*/) { return {}; }

    virtual uint32_t queryId(double /*now*/, uint32_t & /*id*/) { return NotSupported; }
    // The whole name; the library hands out as much of it as the caller's buffer holds.
    virtual uint32_t queryName(double /*now*/, std::string & /*name*/) { return NotSupported; }
    virtual uint32_t setResetDuration(double /*now*/, double /*seconds*/) { return NotSupported; }
    virtual uint32_t pet(double /*now*/) { return NotSupported; }
    virtual uint32_t stop(double /*now*/) { return NotSupported; }
    virtual uint32_t readStatus(double /*now*/, uint32_t & /*status*/) { return NotSupported; }
    virtual uint32_t readTemperature(double /*now*/, double & /*celsius*/) { return NotSupported; }
    virtual uint32_t handleEvent(double /*now*/, uint32_t /*action*/) { return NotSupported; }
    virtual uint32_t waitForEvent(double /*now*/) { return NotSupported; }
    virtual uint32_t abortEventRequest(double /*now*/) { return NotSupported; }
    virtual uint32_t readInputs(double /*now*/, uint8_t & /*levels*/) { return NotSupported; }
    virtual uint32_t writeOutputs(double /*now*/, uint32_t /*value*/) { return NotSupported; }
    virtual uint32_t readOutputs(double /*now*/, uint32_t & /*cell*/) { return NotSupported; }
    virtual uint32_t setPwm(double /*now*/, uint32_t /*channel*/, uint8_t /*duty*/,
                            int32_t /*run*/) {
        return NotSupported;
    }
    virtual uint32_t setAnalogEnabled(double /*now*/, bool /*enabled*/) { return NotSupported; }
    virtual uint32_t readAnalog(double /*now*/, AnalogValues & /*values*/) { return NotSupported; }
    virtual uint32_t setTone(double /*now*/, uint32_t /*tone*/) { return NotSupported; }
    virtual uint32_t vendorWrite(double /*now*/, uint32_t /*request*/, uint32_t /*value*/,
                                 uint32_t /*index*/) {
        return NotSupported;
    }
    // Whether the watchdog resets the machine when it times out; opens nothing.
    virtual uint32_t timeoutResets(double /*now*/, bool & /*resets*/) { return NotSupported; }
    // The watchdog's WDIOF_* flags at the machine's boot, read without arming it.
    virtual uint32_t bootStatus(double /*now*/, uint32_t & /*flags*/) { return NotSupported; }
    // What the card drives on the machine, one key per device (or line, or channel) that no
    // other process may drive at the same time: two cards with a key in common exclude each
    // other. A card that drives nothing outside this process (a virtual card) has none.
    virtual std::vector<std::string> lockKeys() const { return {}; }
    // Lets go of what the card holds open on the machine, leaving it safe once the program has
    // gone (a watchdog disarmed, a speaker silent); a later call opens it again. Cards that
    // hold nothing have nothing to do.
    virtual void release() {}
};

} // namespace tervex
