// Fuzz target of the virtual card's scenario reader: no input may crash it, an accepted
// scenario keeps every value in range, and a refused one says where the problem lies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim_scenario.h"

namespace {

[[noreturn]] void broken(const char *rule, const std::string &detail) {
    std::fprintf(stderr, "scenario reader broke a rule: %s\n%s\n", rule, detail.c_str());
    std::abort();
}

// Skips the decimal digits at the front of `text`; false when there are none.
bool skipDigits(std::string_view &text) {
    const std::size_t count = text.find_first_not_of("0123456789");
    const std::size_t digits = count == std::string_view::npos ? text.size() : count;
    text.remove_prefix(digits);
    return digits > 0;
}

bool skip(std::string_view &text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// One line: "<source>: line L, column C: <reason>" or "<source>: /json/pointer: <reason>".
// (Checked by hand: std::regex recurses per character and overflows on long messages.)
void checkRefusal(const std::string &message) {
    if (message.find_first_of("\r\n") != std::string::npos) {
        broken("a refusal is one line", message);
    }
    std::string_view rest = message;
    const bool named = skip(rest, "fuzz.json: ");
    bool placed = false;
    if (skip(rest, "line ")) {
        placed =
            skipDigits(rest) && skip(rest, ", column ") && skipDigits(rest) && skip(rest, ": ");
    } else if (rest.starts_with("/")) {
        const std::size_t end = rest.find(": ");
        placed = end != std::string_view::npos;
        rest.remove_prefix(placed ? end + 2 : rest.size());
    }
    if (!named || !placed || rest.empty()) {
        broken("a refusal names its source, its place and a reason", message);
    }
}

void checkAccepted(const tervex_sim::Scenario &scenario) {
    for (const auto &card : scenario.cards) {
        if (card.name.size() > TERVEX_NAME_BUFFER_SIZE) {
            broken("names fit the name buffer", card.name);
        }
        if (card.outputs > 0x1F) {
            broken("outputs use bits 0 to 4", std::to_string(card.outputs));
        }
        if (card.temperature && (*card.temperature < -55.0 || *card.temperature > 125.0)) {
            broken("temperatures are in range", std::to_string(*card.temperature));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const tervex_sim::Scenario scenario = tervex_sim::parseScenario(text, "fuzz.json");
    if (scenario.error.empty()) {
        checkAccepted(scenario);
    } else {
        if (!scenario.cards.empty()) {
            broken("a refused scenario gives no card", scenario.error);
        }
        checkRefusal(scenario.error);
    }
    return 0;
}
