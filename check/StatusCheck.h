// The status check: WDG_ReadStatus succeeds and the health bits of the status byte the profile
// asks for are set (temperature good, fan good, no overvoltage, no undervoltage).
#pragma once

#include <cstdint>

#include "check/ProcedureCheck.h"
#include "watchdog/StatusRead.h"

class StatusCheck : public ProcedureCheck {
    Q_OBJECT

public:
    explicit StatusCheck(QObject *parent = nullptr);
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

protected:
    // The read changes nothing on the card.
    void safeEnd() override {}

private:
    void judge(uint32_t statusByte, const StatusLimits &limits);

    StatusRead read_;
};
