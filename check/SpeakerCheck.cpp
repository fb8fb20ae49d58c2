#include "check/SpeakerCheck.h"

#include "tervex.h"

SpeakerCheck::SpeakerCheck(QObject *parent) : ProcedureCheck(parent), speaker(cardLogs(), this) {}

void SpeakerCheck::start(int32_t card, const Profile & /*profile*/, CaseRecord &record) {
    begin(card, record);
    int set = 0;
    int silenced = 0;
    connect(&speaker, &PwmSpeaker::toneSet, this,
            [this, &set, &silenced](int32_t, uint32_t tone, uint32_t status) {
                if (status != TERVEX_OK) {
                    refusals << QStringLiteral("Speaker_SetFreq refused tone %1: %2")
                                    .arg(tone)
                                    .arg(refusalText(status, "Speaker_SetFreq"));
                    return;
                }
                if (tone == PwmSpeaker::ToneOff) {
                    ++silenced;
                    sounding = false;
                } else {
                    ++set;
                }
            });
    runStep([&] {
        for (const uint32_t tone : Tones) {
            addStep(QStringLiteral("tone %1 set and silenced").arg(tone));
            // Silenced at the end whatever the call answered.
            sounding = true;
            speaker.setTone(card, tone);
            speaker.setTone(card, PwmSpeaker::ToneOff);
        }
    });
    disconnect(&speaker, nullptr, this, nullptr);
    if (hasEnded()) {
        return;
    }
    const auto tones = static_cast<double>(Tones.size());
    measure(judged(QStringLiteral("tones_set"), set, {}, tones, tones));
    measure(judged(QStringLiteral("tones_silenced"), silenced, {}, tones, tones));
    if (refusals.isEmpty()) {
        pass();
    } else {
        fail(refusals.join(QStringLiteral("; ")));
    }
}

void SpeakerCheck::safeEnd() {
    if (sounding) {
        sounding = false;
        speaker.setTone(card(), PwmSpeaker::ToneOff);
    }
}
