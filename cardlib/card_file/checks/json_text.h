// Reading a JSON text whole: the values, where the text stops being JSON, and each number
// that is not an integer as the text writes it (messages show values as written).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace tervex {

struct JsonText {
    nlohmann::json value;
    // The text of each number read as a floating-point value that its value would write
    // differently (such as 1.50, 1e2 or an integer too large for 64 bits), by JSON pointer.
    std::unordered_map<std::string, std::string> numbers;
};

// Where and why a text is not JSON: "line L, column C" and the reason, or the JSON pointer of
// a key that an object gives twice.
struct JsonError {
    std::string place;
    std::string reason;
};

// The JSON pointer of `at` as messages name a place. A key may hold any character: control
// characters are written as JSON escapes, so that the message stays one readable line.
std::string placeOf(const nlohmann::json::json_pointer &at);

// Lists and objects nest at most this deep.
constexpr std::size_t kJsonMaxDepth = 32;

// The document in `text`, or std::nullopt with `error` set. A NUL byte anywhere is refused
// (JSON text has none), and so is nesting deeper than kJsonMaxDepth and a key given twice in
// one object (which would leave one of its values unread).
std::optional<JsonText> readJsonText(std::string_view text, JsonError &error);

} // namespace tervex
