// Fuzz target of the virtual card's live-channel message reader: no input may crash it, an
// accepted change is exactly the one its text describes, with every value in range, and a
// refused message says where the problem lies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "channel_message.h"
#include "channel_protocol.h"
#include "fuzz_rules.h"
#include "sensed_json.h"

namespace {

using fuzz_rules::broken;
using nlohmann::json;

// The change written out with the keys it sets.
json changeText(const tervex_sim::SensedValues &change) {
    if (const auto celsius = change[tervex_sim::SensedTemperature];
        celsius && (*celsius < tervex_sim::kCelsiusLow || *celsius > tervex_sim::kCelsiusHigh)) {
        broken("temperatures are in range", std::to_string(*celsius));
    }
    json text = json::object();
    tervex_sim::writeSensed(change, text);
    return text;
}

// What the text's "set" says, read by nlohmann on its own: numbers as the reader keeps them.
json describedChange(const json &set) {
    const std::string inputs(tervex_sim::kSensedFields[tervex_sim::SensedInputs].key);
    const std::string fan(tervex_sim::kSensedFields[tervex_sim::SensedFan].key);
    json text = json::object();
    for (const auto &item : set.items()) {
        if (item.key() == inputs) {
            text[inputs] = item.value().get<uint64_t>();
        } else if (item.key() == fan) {
            text[fan] = item.value();
        } else {
            text[item.key()] = item.value().get<double>();
        }
    }
    return text;
}

void checkAccepted(std::string_view input, const tervex::ChannelMessage &message) {
    const json document = json::parse(input);
    if (message.kind == tervex::ChannelMessage::Kind::State) {
        if (document != json({{tervex::kKeyGet, tervex::kGetState}})) {
            broken(R"(only {"get": "state"} asks for the state)", document.dump());
        }
        return;
    }
    if (document.size() != 2 || document.at(tervex::kKeyCard).get<int64_t>() != message.card) {
        broken("a change names its card", document.dump());
    }
    const json change = changeText(message.change);
    if (change.empty() || change != describedChange(document.at(tervex::kKeySet))) {
        broken("an accepted change is the one its text describes",
               change.dump() + "\nfrom " + document.dump());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const tervex::ChannelMessage message = tervex::parseChannelMessage(text);
    if (message.error.empty()) {
        checkAccepted(text, message);
    } else {
        fuzz_rules::checkRefusal(message.error, {});
    }
    return 0;
}
