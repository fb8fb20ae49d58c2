// Rules both fuzz targets check: a broken rule aborts with what broke it, and a refusal is one
// line that names its place ("line L, column C" or a JSON pointer) and a reason.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz_rules {

[[noreturn]] inline void broken(const char *rule, const std::string &detail) {
    std::fprintf(stderr, "reader broke a rule: %s\n%s\n", rule, detail.c_str());
    std::abort();
}

// Skips the decimal digits at the front of `text`; false when there are none.
inline bool skipDigits(std::string_view &text) {
    const std::size_t count = text.find_first_not_of("0123456789");
    const std::size_t digits = count == std::string_view::npos ? text.size() : count;
    text.remove_prefix(digits);
    return digits > 0;
}

inline bool skip(std::string_view &text, std::string_view prefix) {
    if (!text.starts_with(prefix)) {
        return false;
    }
    text.remove_prefix(prefix.size());
    return true;
}

// `message` is "<source>: <place>: <reason>" ("<place>: <reason>" when `source` is empty).
// (Checked by hand: std::regex recurses per character and overflows on long messages.)
inline void checkRefusal(const std::string &message, std::string_view source) {
    if (message.find_first_of("\r\n") != std::string::npos) {
        broken("a refusal is one line", message);
    }
    std::string_view rest = message;
    const bool named = source.empty() || (skip(rest, source) && skip(rest, ": "));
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

} // namespace fuzz_rules
