// The card's status byte and its temperature, each read once on demand. The byte is decoded into
// the eight indicators the window shows; the temperature becomes its text. Nothing is logged: a
// failure is reported with the error text the window shows in place.
#pragma once

#include <array>
#include <cstdint>

#include <QObject>
#include <QString>

#include "tervex.h"

class StatusRead : public QObject {
    Q_OBJECT

public:
    // One indicator of the status byte: its caption, the bit it shows, and whether it is checked
    // when that bit is set or when it is clear.
    struct Indicator {
        const char *caption;
        unsigned bit; // a TERVEX_STATUS_* position
        bool checkedWhenSet;
    };

    // In the order the indicators stand and are set. Running and the two voltage bits are shown
    // inverted: "Counter Refresh" is checked once the watchdog no longer runs, and the power
    // indicators are alarms, checked when the card's "no overvoltage" or "no undervoltage" bit
    // is clear.
    static constexpr std::array<Indicator, 8> Indicators{{
        {"Counter Refresh", TERVEX_STATUS_RUNNING, false},
        {"Temperature Good", TERVEX_STATUS_TEMPERATURE_GOOD, true},
        {"Isolated In 1", TERVEX_STATUS_ISOLATED_IN_1, true},
        {"Isolated In 0", TERVEX_STATUS_ISOLATED_IN_0, true},
        {"Fan Good", TERVEX_STATUS_FAN_GOOD, true},
        {"Power Overvoltage", TERVEX_STATUS_NO_OVERVOLTAGE, false},
        {"Power Undervoltage", TERVEX_STATUS_NO_UNDERVOLTAGE, false},
        {"\"IRQ\" Generated", TERVEX_STATUS_IRQ_GENERATED, true},
    }};
    using Checks = std::array<bool, Indicators.size()>;

    // Whether each indicator is checked for `statusByte`, in the order of Indicators.
    static Checks checksOf(uint32_t statusByte);

    using QObject::QObject;

    // WDG_ReadStatus on `card` into a cell preset to 0: statusRead with the cell's low byte, or
    // statusFailed with "Error <status> from WDGReadStatus.". A fault of the call goes on to the
    // caller, and nothing is reported.
    void readStatus(int32_t card);
    // WDG_ReadTemp on `card` into a value preset to -1.0: temperatureRead with the value and its
    // text (one decimal in the locale's way, "not available" for what is not a number), or
    // temperatureFailed with "Error <status> from WDGReadTemp.". A fault goes on as above.
    void readTemperature(int32_t card);

signals:
    void statusRead(int32_t card, uint32_t statusByte);
    void statusFailed(int32_t card, uint32_t status, const QString &text);
    void temperatureRead(int32_t card, double temperature, const QString &text);
    void temperatureFailed(int32_t card, uint32_t status, const QString &text);
};
