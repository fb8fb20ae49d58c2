// The Linux card as a kind of the card file: a card with a "linux" object naming its devices.
#include <memory>

#include "card_kind.h"
#include "linux_card.h"
#include "linux_card_file.h"
#include "linux_card_kind.h"

namespace tervex_linux {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;
using tervex::CardDescription;
using tervex::JsonChecks;

constexpr char kKey[] = "linux";

std::unique_ptr<tervex::Card> make(const std::any &config, int32_t /*index*/) {
    return std::make_unique<LinuxCard>(std::any_cast<const LinuxCardConfig &>(config));
}

CardDescription read(const JsonChecks &checks, const json &card, const Pointer &at,
                     int32_t /*index*/) {
    checks.checkKeys(card, at, {kKey}, tervex::kCardKeys);
    return {linuxCardAt(checks, card[kKey], at / kKey), &make, {}};
}

} // namespace

const tervex::CardKind kLinuxCardKind = {kKey, &read};

} // namespace tervex_linux
