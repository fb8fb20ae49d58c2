// The temperature check: WDG_ReadTemp succeeds and the card's temperature is within its range;
// a card without a temperature sensor is skipped.
#pragma once

#include <cstdint>

#include "check/ProcedureCheck.h"
#include "watchdog/StatusRead.h"

class TemperatureCheck : public ProcedureCheck {
    Q_OBJECT

public:
    explicit TemperatureCheck(QObject *parent = nullptr);
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

protected:
    // The read changes nothing on the card.
    void safeEnd() override {}

private:
    StatusRead read_;
};
