// The speaker check: each of the window's tones set and silenced again, every Speaker_SetFreq
// status 0; a card without a speaker is skipped. The end silences the speaker when a tone may
// still sound.
#pragma once

#include <array>
#include <cstdint>

#include <QStringList>

#include "check/ProcedureCheck.h"
#include "io/PwmSpeaker.h"

class SpeakerCheck : public ProcedureCheck {
    Q_OBJECT

public:
    explicit SpeakerCheck(QObject *parent = nullptr);
    void start(int32_t card, const Profile &profile, CaseRecord &record) override;

    // The tones set, in order; each is followed by ToneOff.
    static constexpr std::array<uint32_t, 3> kTones{PwmSpeaker::kToneFastest, PwmSpeaker::kTone2k,
                                                    PwmSpeaker::kTone100};

protected:
    void safeEnd() override;

private:
    PwmSpeaker speaker_;
    bool sounding_ = false; // a tone was sent and no silence since
    QStringList refusals_;
};
