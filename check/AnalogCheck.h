// The analog check: the six readings of AI_ReadAll, taken by the window's input poll on its next
// tick, each within its limits (the two supplies within their tolerance of 12 V and 3.3 V). The
// converter is powered up for the reading and left as it was found: powered down again when it
// was off. A card without analog readings is skipped.
#pragma once

#include <cstdint>

#include "check/ProcedureCheck.h"
#include "io/InputPoll.h"
#include "io/OutputMirror.h"

class AnalogCheck : public ProcedureCheck {
    Q_OBJECT

public:
    explicit AnalogCheck(QObject *parent = nullptr);
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

    // The nominal supplies, mV.
    static constexpr double kNominal12v = 12000.0;
    static constexpr double kNominal3v3 = 3300.0;

protected:
    // Ends the poll; powers the converter down if it was found off, up if it was found on and
    // a fault of the reading took it down.
    void safeEnd() override;

private:
    void judge(const AnalogReadings &readings);

    OutputMirror mirror_;
    InputPoll poll_;
    AnalogLimits limits_;
    bool foundOn_ = false; // the converter gave readings before the check powered it up
    bool poweredUp_ = false;
};
