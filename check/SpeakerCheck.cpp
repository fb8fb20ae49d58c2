/*
 * Sends each tone and then a silence, counts the accepted calls and judges both counts against the
 * number of tones. The answers arrive through toneSet, which has two listeners: start's own counts
 * while the tones run, and the constructor's reports a silence refused after the end. sounding_
 * ties start to safeEnd, which sends one more silence if a tone may still be on.
 */
#include "check/SpeakerCheck.h"

#include <optional>

#include "tervex.h"

namespace {

QString stillSounding() {
    return QStringLiteral("the speaker may still sound");
}

} // namespace

SpeakerCheck::SpeakerCheck(QObject *parent) : ProcedureCheck(parent), speaker_(cardLogs(), this) {
    // The silence of the end, after which the case may be gone.
    connect(&speaker_, &PwmSpeaker::toneSet, this, [this](int32_t, uint32_t tone, uint32_t status) {
        if (hasEnded() && tone == PwmSpeaker::kToneOff && status != TERVEX_OK) {
            markUnsafeEnd(QStringLiteral("%1: Speaker_SetFreq refused the silence: %2")
                              .arg(stillSounding(), refusalText(status, "Speaker_SetFreq")));
        }
    });
}

void SpeakerCheck::start(int32_t card, const Profile & /*profile*/, CaseRecord &record) {
    begin(card, record);
    int set = 0;
    int silenced = 0;
    // The first call's status when it says the card has no speaker: nothing more is sent.
    std::optional<uint32_t> notOnCard;
    const auto tones = connect(
        &speaker_, &PwmSpeaker::toneSet, this,
        [this, &set, &silenced, &notOnCard](int32_t, uint32_t tone, uint32_t status) {
            // Only the very first answer can mean a card without a speaker; once a tone, a silence
            // or a refusal has been noted, the same status counts as a refusal.
            if (statusMeansNotOnCard(status) && set == 0 && silenced == 0 && refusals_.isEmpty()) {
                notOnCard = status;
                return;
            }
            if (status != TERVEX_OK) {
                refusals_ << QStringLiteral("Speaker_SetFreq refused tone %1: %2")
                                 .arg(tone)
                                 .arg(refusalText(status, "Speaker_SetFreq"));
                return;
            }
            if (tone == PwmSpeaker::kToneOff) {
                ++silenced;
                // A refused silence returns above and leaves this true.
                sounding_ = false;
            } else {
                ++set;
            }
        });
    runStep([&] {
        for (const uint32_t tone : kTones) {
            addStep(QStringLiteral("tone %1 set and silenced").arg(tone));
            // Silenced at the end whatever the call answered.
            sounding_ = true;
            speaker_.setTone(card, tone);
            if (notOnCard) {
                sounding_ = false; // there is nothing to sound
                break;
            }
            // Sent even when the tone was refused: with the second of three tones refused, set
            // ends at 2 while silenced can still reach 3.
            speaker_.setTone(card, PwmSpeaker::kToneOff);
        }
    });
    // The listener refers to start's locals, so it has to go before they do.
    disconnect(tones);
    // After an end during the tones the case may be gone, so nothing more is measured.
    if (hasEnded() ||
        (notOnCard && skipIfNotOnCard(*notOnCard, QStringLiteral("speaker"), "Speaker_SetFreq"))) {
        return;
    }
    const auto toneCount = static_cast<double>(kTones.size());
    measure(judged(QStringLiteral("tones_set"), set, {}, toneCount, toneCount));
    measure(judged(QStringLiteral("tones_silenced"), silenced, {}, toneCount, toneCount));
    if (refusals_.isEmpty()) {
        pass();
    } else {
        fail(refusals_.join(QStringLiteral("; ")));
    }
}

void SpeakerCheck::safeEnd() {
    if (sounding_) {
        // Cleared first, so a second call sends nothing.
        sounding_ = false;
        putBack(stillSounding(), [this] { speaker_.setTone(card(), PwmSpeaker::kToneOff); });
    }
}
