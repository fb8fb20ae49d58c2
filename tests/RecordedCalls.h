// The virtual card's recorded calls as JSON objects, so that tests can read their fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tervex_sim.h"

using CallLine = nlohmann::ordered_json;

namespace recorded {

inline std::vector<CallLine> parsed(const std::vector<std::string> &lines) {
    std::vector<CallLine> objects;
    objects.reserve(lines.size());
    for (const std::string &line : lines) {
        objects.push_back(CallLine::parse(line));
    }
    return objects;
}

// Every recorded call and card event, in order.
inline std::vector<CallLine> calls() {
    return parsed(tervex_sim::calls());
}

// The recorded lines whose "op" (or "event") is `name`.
inline std::vector<CallLine> callsOf(std::string_view name) {
    return parsed(tervex_sim::callsOf(name));
}

} // namespace recorded
