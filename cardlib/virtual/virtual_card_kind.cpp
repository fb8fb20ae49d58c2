// The virtual card as a kind of the card file: a card that names no other kind. Its keys sit in
// the card's object itself; any it leaves out give a healthy card.
#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "card_facts.h"
#include "card_kind.h"
#include "sensed_json.h"
#include "virtual_card.h"
#include "virtual_card_kind.h"

namespace tervex_sim {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;
using tervex::CardDescription;
using tervex::JsonChecks;

// The keys of a virtual card's object besides its own: those of every card, and what it senses.
constexpr auto kSharedKeys = [] {
    // Sized to the sum of both lists. The first copy returns the position where the second goes
    // on, so the array is filled exactly.
    std::array<std::string_view, tervex::kCardKeys.size() + kSensedKeys.size()> keys{};
    const auto end = std::copy(tervex::kCardKeys.begin(), tervex::kCardKeys.end(), keys.begin());
    std::copy(kSensedKeys.begin(), kSensedKeys.end(), end);
    return keys;
}();

// "analog": all the readings at once, in AI_ReadAll's order.
AnalogValues analogAt(const JsonChecks &checks, const json &value, const Pointer &at) {
    const auto &list = checks.listAt(value, at);
    AnalogValues values{};
    // A partial list is refused, since a reading is known by its position alone. The loop below
    // indexes `list` up to values.size(), so it relies on refuse not returning.
    if (list.size() != values.size()) {
        checks.refuse(at, "expected " + std::to_string(values.size()) + " numbers, found " +
                              std::to_string(list.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = checks.numberAt(list[i], at / i);
    }
    return values;
}

CardConfig configAt(const JsonChecks &checks, const json &card, const Pointer &at, int32_t index) {
    checks.checkKeys(card, at,
                     {"name", "id", "id_status", "name_status", "outputs", "analog", "loopback"},
                     kSharedKeys);
    // Starting from the healthy card lets each absent key keep its default; a card with an odd
    // index, for example, keeps outputs 0x05.
    CardConfig config = defaultCardConfig(index);
    if (card.contains("name")) {
        config.name = checks.stringAt(card["name"], at / "name");
        // size() counts bytes, so a name with multi-byte characters reaches the limit with fewer
        // characters. A name of exactly TERVEX_NAME_BUFFER_SIZE bytes passes.
        if (config.name.size() > TERVEX_NAME_BUFFER_SIZE) {
            checks.refuse(at / "name", "is " + std::to_string(config.name.size()) +
                                           " bytes long, at most " +
                                           std::to_string(TERVEX_NAME_BUFFER_SIZE) + " allowed");
        }
    }
    const auto uint32At = [&](const char *key, uint32_t &field) {
        if (card.contains(key)) {
            field = static_cast<uint32_t>(
                checks.unsignedAt(card[key], at / key, 0, tervex::kUint32Max));
        }
    };
    uint32At("id", config.id);
    uint32At("id_status", config.idStatus);
    uint32At("name_status", config.nameStatus);
    // Must come before "analog" is handled: it assigns the whole array and would wipe readings
    // already stored, and the entries it fills are what reveals a conflict below.
    config.sensed = sensedAt(checks, card, at);
    if (card.contains("outputs")) {
        // Limited to kOutputMask here because the CardModel constructor takes the byte unmasked.
        config.outputs = static_cast<uint8_t>(
            checks.unsignedAt(card["outputs"], at / "outputs", 0, tervex::kOutputMask));
    }
    if (card.contains("analog")) {
        const auto values = analogAt(checks, card["analog"], at / "analog");
        for (std::size_t i = 0; i < values.size(); ++i) {
            // With both "supply_12v" and "analog" given, i = 2 lands on row 5, which sensedAt has
            // already filled, so the card is refused at "supply_12v" instead of one value silently
            // winning.
            auto &reading = config.sensed[SensedFirstReading + i];
            if (reading) {
                checks.refuse(at / std::string(readingField(i).key), R"(is fixed by "analog" too)");
            }
            reading = values[i];
        }
    }
    if (card.contains("loopback")) {
        config.loopback = checks.booleanAt(card["loopback"], at / "loopback");
    }
    return config;
}

// `config` must hold a CardConfig, as read supplies; another type throws std::bad_any_cast.
// VirtualCard takes its configuration by value, so the one held in `config` stays unchanged.
std::unique_ptr<tervex::Card> make(const std::any &config, int32_t index) {
    return std::make_unique<VirtualCard>(index, std::any_cast<const CardConfig &>(config));
}

CardDescription read(const JsonChecks &checks, const json &card, const Pointer &at, int32_t index) {
    return {configAt(checks, card, at, index), &make, {}};
}

} // namespace

// External linkage comes from the extern declaration in the included header; a const at namespace
// scope would otherwise be local to this file.
const tervex::CardKind kVirtualCardKind = {"", &read};

} // namespace tervex_sim
