// Scenario files are checked strictly: a typo must not silently give a healthy card.
#include "sim_scenario.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

namespace tervex_sim {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

constexpr uint64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// Thrown while checking; becomes "<source>: <place>: <reason>".
struct Refusal {
    std::string place;
    std::string reason;
};

// The largest uint64_t has 20 digits, so the buffer always suffices and the result of to_chars
// needs no error check. to_chars writes no terminator, hence the string is built from the two
// ends.
std::string decimal(uint64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

// The JSON pointer of `at`. A key may hold any character: control characters are written as
// the file writes them (JSON escapes), so that the message stays one readable line.
std::string placeOf(const Pointer &at) {
    // The pointer to the whole document prints as an empty text, which would leave a gap in the
    // message.
    if (at.empty()) {
        return "/";
    }
    std::string place;
    for (const char c : at.to_string()) {
        // Without the cast, bytes of a multi-byte UTF-8 character would be negative where char is
        // signed and count as control characters. A newline is dumped as a quoted \n, and substr
        // takes the quotes off again.
        if (static_cast<unsigned char>(c) < 0x20) {
            const std::string escaped = json(std::string(1, c)).dump();
            place += escaped.substr(1, escaped.size() - 2);
        } else {
            place += c;
        }
    }
    return place;
}

// Numbers and booleans are shown as written, other values by their kind.
std::string describe(const json &value) {
    switch (value.type()) {
    case json::value_t::object:
        return "an object";
    case json::value_t::array:
        return "a list";
    case json::value_t::string:
        return "a string";
    case json::value_t::null:
        return "null";
    default:
        return value.dump();
    }
}

// Leaves all nested checks at once; parseScenario() catches the Refusal and turns it into the
// error text. Since this never returns, the checking functions can end in a call to it without a
// return value.
[[noreturn]] void refuse(const Pointer &at, std::string reason) {
    throw Refusal{placeOf(at), std::move(reason)};
}

[[noreturn]] void wrongType(const Pointer &at, std::string_view expected, const json &found) {
    refuse(at, "expected " + std::string(expected) + ", found " + describe(found));
}

// Stops at the first unknown key. The JSON object keeps its keys sorted, so with several typos the
// one reported is the first in key order, not the first in the file.
void checkKeys(const json &object, const Pointer &at,
               std::initializer_list<std::string_view> known) {
    for (const auto &item : object.items()) {
        bool isKnown = false;
        for (const auto key : known) {
            isKnown = isKnown || key == item.key();
        }
        if (!isKnown) {
            refuse(at / item.key(), "unknown key");
        }
    }
}

// Hands back the same reference it was given, so a check can wrap the value where it is used;
// listAt() works the same way. The result lives only as long as the parsed document.
const json &objectAt(const json &value, const Pointer &at) {
    if (!value.is_object()) {
        wrongType(at, "an object", value);
    }
    return value;
}

const json &listAt(const json &value, const Pointer &at) {
    if (!value.is_array()) {
        wrongType(at, "a list", value);
    }
    return value;
}

std::string stringAt(const json &value, const Pointer &at) {
    if (!value.is_string()) {
        wrongType(at, "a string", value);
    }
    return value.get<std::string>();
}

uint64_t unsignedAt(const json &value, const Pointer &at, uint64_t low, uint64_t high) {
    if (!value.is_number_integer()) {
        wrongType(at, "an integer", value);
    }
    // The parser stores a minus sign as a signed integer, so negative values skip this block and
    // are refused as out of range: -1 for "inputs" gives "-1 is out of range 0 to 255". A value
    // such as 1.0 is a float and has already failed the type check, as has an integer too large
    // for 64 bits.
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number >= low && number <= high) {
            return number;
        }
    }
    refuse(at, value.dump() + " is out of range " + decimal(low) + " to " + decimal(high));
}

// Integers are accepted too and converted, so 12000 and 12000.0 mean the same.
double numberAt(const json &value, const Pointer &at) {
    if (!value.is_number()) {
        wrongType(at, "a number", value);
    }
    return value.get<double>();
}

FaultRule faultAt(const json &value, const Pointer &at) {
    const auto &rule = objectAt(value, at);
    checkKeys(rule, at, {"op", "status", "raise", "after", "times"});
    if (!rule.contains("op")) {
        refuse(at / "op", "missing");
    }
    FaultRule fault;
    const auto name = stringAt(rule["op"], at / "op");
    const auto op = opFromName(name);
    if (!op) {
        // Dumping the name as JSON adds the quotes and escapes control characters, which keeps the
        // message on one line.
        refuse(at / "op", json(name).dump() + " is not a card operation");
    }
    fault.op = *op;
    // The two sides are equal when both keys are present and also when both are absent, so one
    // comparison refuses both cases.
    if (rule.contains("status") == rule.contains("raise")) {
        refuse(at, R"(needs exactly one of "status" and "raise")");
    }
    if (rule.contains("status")) {
        // 0 makes a call that reports success but writes nothing.
        fault.effect =
            static_cast<uint32_t>(unsignedAt(rule["status"], at / "status", 0, kUint32Max));
    } else {
        fault.effect = stringAt(rule["raise"], at / "raise");
    }
    // An absent "after" or "times" keeps the value FaultRule starts with. "after" may be 0, but
    // "times" must be at least 1.
    if (rule.contains("after")) {
        fault.after = unsignedAt(rule["after"], at / "after", 0, kUint32Max);
    }
    if (rule.contains("times")) {
        fault.times = unsignedAt(rule["times"], at / "times", 1, kUint32Max);
    }
    return fault;
}

AnalogValues analogAt(const json &value, const Pointer &at) {
    const auto &list = listAt(value, at);
    AnalogValues values{};
    // The list must give every reading; a shorter one is refused instead of being padded with
    // zeros. Checking the length first also keeps the loop below inside the list.
    if (list.size() != values.size()) {
        refuse(at,
               "expected " + decimal(values.size()) + " numbers, found " + decimal(list.size()));
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = numberAt(list[i], at / i);
    }
    return values;
}

double temperatureAt(const json &value, const Pointer &at) {
    const double celsius = numberAt(value, at);
    // Both limits are themselves allowed. The message shows the number through dump(), in the same
    // form as the other range errors.
    if (celsius < -55.0 || celsius > 125.0) {
        refuse(at, value.dump() + " is out of range -55 to 125");
    }
    return celsius;
}

// Starts from the defaults for this index and overwrites only the fields whose keys are present,
// so an empty object gives a plain default card. The first problem found ends the check of the
// whole scenario.
CardConfig cardAt(const json &value, const Pointer &at, int32_t index) {
    const auto &card = objectAt(value, at);
    checkKeys(card, at,
              {"name", "id", "id_status", "name_status", "inputs", "outputs", "analog",
               "temperature", "loopback", "faults"});
    CardConfig config = defaultCardConfig(index);
    if (card.contains("name")) {
        config.name = stringAt(card["name"], at / "name");
        // The size counts bytes, not characters, so a name with multi-byte UTF-8 characters
        // reaches the limit sooner. The name buffer needs no terminator, which is why a name may
        // fill it completely.
        if (config.name.size() > TERVEX_NAME_BUFFER_SIZE) {
            refuse(at / "name", "is " + decimal(config.name.size()) + " bytes long, at most " +
                                    decimal(TERVEX_NAME_BUFFER_SIZE) + " allowed");
        }
    }
    // Leaves the field at its default when the key is absent. The range check makes the narrowing
    // cast lossless.
    const auto uint32At = [&](const char *key, uint32_t &field) {
        if (card.contains(key)) {
            field = static_cast<uint32_t>(unsignedAt(card[key], at / key, 0, kUint32Max));
        }
    };
    uint32At("id", config.id);
    uint32At("id_status", config.idStatus);
    uint32At("name_status", config.nameStatus);
    // Any byte is accepted here, but CardModel::inputs() masks the levels with 0x3F, so bits 6 and
    // 7 have no effect. Outputs are held to 31, the five bits that exist.
    if (card.contains("inputs")) {
        config.inputs = static_cast<uint8_t>(unsignedAt(card["inputs"], at / "inputs", 0, 255));
    }
    if (card.contains("outputs")) {
        config.outputs = static_cast<uint8_t>(unsignedAt(card["outputs"], at / "outputs", 0, 31));
    }
    if (card.contains("analog")) {
        config.analog = analogAt(card["analog"], at / "analog");
    }
    if (card.contains("temperature")) {
        config.temperature = temperatureAt(card["temperature"], at / "temperature");
    }
    if (card.contains("loopback")) {
        // Tested by hand because no helper covers booleans; 0 and 1 are refused, not taken as
        // false and true.
        if (!card["loopback"].is_boolean()) {
            wrongType(at / "loopback", "true or false", card["loopback"]);
        }
        config.loopback = card["loopback"].get<bool>();
    }
    if (card.contains("faults")) {
        const auto &faults = listAt(card["faults"], at / "faults");
        for (std::size_t i = 0; i < faults.size(); ++i) {
            config.faults.push_back(faultAt(faults[i], at / "faults" / i));
        }
    }
    return config;
}

// The position in the list becomes the card number, which picks the defaults and appears in error
// places such as /cards/1/name. An empty list is valid and gives no cards.
std::vector<CardConfig> cardsOf(const json &document) {
    const Pointer root;
    objectAt(document, root);
    // Runs before the test for a missing list, so a misspelt "cards" is reported as an unknown
    // key, which points at the typo itself.
    checkKeys(document, root, {"cards"});
    if (!document.contains("cards")) {
        refuse(root / "cards", "missing");
    }
    const auto &list = listAt(document["cards"], root / "cards");
    std::vector<CardConfig> cards;
    for (std::size_t i = 0; i < list.size(); ++i) {
        cards.push_back(cardAt(list[i], root / "cards" / i, static_cast<int32_t>(i)));
    }
    return cards;
}

// Finds where a text stops being JSON. nlohmann's DOM parser reports number overflow without
// a position, so the text is first run through a SAX pass that receives every error's offset.
class SyntaxCheck : public nlohmann::json_sax<json> {
public:
    std::size_t offset = 0;
    std::string reason;

    // The values themselves do not matter in this pass. Returning true tells the parser to go on,
    // so it ends early only through parse_error().
    bool null() override { return true; }
    bool boolean(bool /*value*/) override { return true; }
    bool number_integer(number_integer_t /*value*/) override { return true; }
    bool number_unsigned(number_unsigned_t /*value*/) override { return true; }
    bool number_float(number_float_t /*value*/, const string_t & /*text*/) override { return true; }
    bool string(string_t & /*value*/) override { return true; }
    bool binary(binary_t & /*value*/) override { return true; }
    bool start_object(std::size_t /*size*/) override { return true; }
    bool key(string_t & /*value*/) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t /*size*/) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t position, const std::string & /*token*/,
                     const nlohmann::detail::exception &error) override {
        // Both members are copied out because the exception is gone once the parse ends. Returning
        // false then makes sax_parse() return false, which is how parseScenario() learns of the
        // error.
        offset = position;
        reason = reasonOf(error.what());
        return false;
    }

private:
    // "[json.exception.parse_error.101] parse error at line 1, column 2: why" -> "why"
    static std::string reasonOf(std::string_view what) {
        if (const auto end = what.find("] "); end != std::string_view::npos) {
            what.remove_prefix(end + 2);
        }
        // Only parse errors carry a position, which is dropped because lineAndColumn() supplies
        // it. Other errors, such as a number overflow, keep their full text even if it contains a
        // colon.
        if (what.starts_with("parse error")) {
            if (const auto colon = what.find(": "); colon != std::string_view::npos) {
                what.remove_prefix(colon + 2);
            }
        }
        return std::string(what);
    }
};

// "line L, column C" of the character at 1-based `offset`, counted as nlohmann counts.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + decimal(line) + ", column " + decimal(offset - lineStart);
}

std::string refusal(std::string_view source, std::string_view place, std::string_view reason) {
    return std::string(source) + ": " + std::string(place) + ": " + std::string(reason);
}

} // namespace

// The index must not be negative, since it is cast to unsigned for the name. It also makes the
// identifiers distinct: card 1 gets 0x54570001.
CardConfig defaultCardConfig(int32_t index) {
    CardConfig config;
    config.name =
        "Virtual Tervex WDG card " + decimal(static_cast<uint64_t>(index)) + " (simulated)";
    config.id = 0x54570000u + static_cast<uint32_t>(index);
    // Odd cards power up with TTL out 0 and FET out 1 on, so that switching cards shows.
    config.outputs = index % 2 == 1 ? 0x05 : 0x00;
    return config;
}

// Returns either cards or an error text, never both, so a scenario with one bad card yields none
// at all. The document tree is built only after the syntax pass has accepted the text. A refused
// value reads like "cards.json: /cards/0/inputs: 300 is out of range 0 to 255".
Scenario parseScenario(std::string_view text, std::string_view source) {
    SyntaxCheck check;
    if (!json::sax_parse(text, &check)) {
        return {{}, refusal(source, lineAndColumn(text, check.offset), check.reason)};
    }
    try {
        return {cardsOf(json::parse(text)), {}};
    } catch (const Refusal &refused) {
        return {{}, refusal(source, refused.place, refused.reason)};
    }
}

Scenario readScenarioFile(const std::string &path) {
    // The file is closed on every return path. Binary mode keeps line endings as they are, so
    // error offsets count the bytes really in the file.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                                &std::fclose);
    if (!file) {
        return {{}, refusal(path, "cannot open", std::strerror(errno))};
    }
    std::string text;
    char block[4096];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof block, file.get())) > 0) {
        text.append(block, count);
    }
    // fread returns 0 both at the end of the file and on an error, so this test keeps a partly
    // read file from being parsed as if it were complete.
    if (std::ferror(file.get())) {
        return {{}, refusal(path, "cannot read", std::strerror(errno))};
    }
    return parseScenario(text, path);
}

} // namespace tervex_sim
