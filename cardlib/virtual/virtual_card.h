// The virtual card as a card of the card library: the model of card_model.h behind the card
// interface.
#pragma once

#include "card.h"
#include "card_model.h"

namespace tervex_sim {

class VirtualCard final : public tervex::Card {
public:
    VirtualCard(int32_t index, CardConfig config) : model_(index, std::move(config)) {}

    CardModel &model() { return model_; }

    const char *kind() const override;
    std::vector<tervex::CardEvent> advanceTo(double now) override;
    uint32_t queryId(double now, uint32_t &id) override;
    uint32_t queryName(double now, std::string &name) override;
    uint32_t setResetDuration(double now, double seconds) override;
    uint32_t start(double now) override;
    uint32_t pet(double now) override;
    uint32_t stop(double now) override;
    uint32_t readStatus(double now, uint32_t &status) override;
    uint32_t readTemperature(double now, double &celsius) override;
    uint32_t handleEvent(double now, uint32_t action) override;
    uint32_t waitForEvent(double now) override;
    uint32_t abortEventRequest(double now) override;
    uint32_t readInputs(double now, uint8_t &levels) override;
    uint32_t writeOutputs(double now, uint32_t value) override;
    uint32_t readOutputs(double now, uint32_t &cell) override;
    uint32_t setPwm(double now, uint32_t channel, uint8_t duty, int32_t run) override;
    uint32_t setAnalogEnabled(double now, bool enabled) override;
    uint32_t readAnalog(double now, tervex::AnalogValues &values) override;
    uint32_t setTone(double now, uint32_t tone) override;
    uint32_t vendorWrite(double now, uint32_t request, uint32_t value, uint32_t index) override;
    // A model resets nothing: its time-out never restarts the machine, and no boot of the
    // machine was its doing.
    uint32_t timeoutResets(double now, bool &resets) override;
    uint32_t bootStatus(double now, uint32_t &flags) override;

private:
    CardModel model_;
};

// The model of `card` when it is a virtual card; nullptr for no card and for cards of other kinds.
inline CardModel *virtualModelOf(tervex::Card *card) {
    auto *virtualCard = dynamic_cast<VirtualCard *>(card);
    return virtualCard ? &virtualCard->model() : nullptr;
}

} // namespace tervex_sim
