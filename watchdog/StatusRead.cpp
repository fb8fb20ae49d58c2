#include "watchdog/StatusRead.h"

#include "display/CardNames.h"
#include "display/CardText.h"
#include "procedures/CardCall.h"

namespace {

// The status byte is the low byte of the cell WDG_ReadStatus writes; the rest is not the card's.
constexpr uint32_t StatusByteMask = 0xFFu;

} // namespace

StatusRead::Checks StatusRead::checksOf(uint32_t statusByte) {
    Checks checks{};
    for (size_t i = 0; i < Indicators.size(); ++i) {
        const Indicator &indicator = Indicators[i];
        const bool set = (statusByte & TERVEX_STATUS_MASK(indicator.bit)) != 0;
        checks[i] = set == indicator.checkedWhenSet;
    }
    return checks;
}

void StatusRead::readStatus(int32_t card) {
    uint32_t cell = 0;
    const uint32_t status = cardCall("WDG_ReadStatus", WDG_ReadStatus, card, &cell);
    if (status != 0) {
        emit statusFailed(card, status, callErrorText(status, "WDG_ReadStatus"));
        return;
    }
    emit statusRead(card, cell & StatusByteMask);
}

void StatusRead::readTemperature(int32_t card) {
    double temperature = -1.0;
    const uint32_t status = cardCall("WDG_ReadTemp", WDG_ReadTemp, card, &temperature);
    if (status != 0) {
        emit temperatureFailed(card, status, callErrorText(status, "WDG_ReadTemp"));
        return;
    }
    emit temperatureRead(card, temperature, readingText(temperature));
}
