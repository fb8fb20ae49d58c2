// Scenario files are checked strictly: a typo must not silently give a healthy card.
#include "card_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <span>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "json_text.h"
#include "linux_card_file.h"

namespace tervex {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;
using tervex_sim::AnalogValues;
using tervex_sim::CardChange;
using tervex_sim::CardConfig;
using tervex_sim::defaultCardConfig;
using tervex_sim::kReadingKeys;

// Upper bound for id, id_status, name_status, status, after and times, checked on the 64-bit value
// before any narrowing cast.
constexpr uint64_t kUint32Max = std::numeric_limits<uint32_t>::max();

// Thrown while checking; becomes "<source>: <place>: <reason>".
struct Refusal {
    // Already escaped text from placeOf, not a pointer, so the catch blocks can paste it straight
    // into the message.
    std::string place;
    std::string reason;
};

// The JSON pointer of `at`. A key may hold any character: control characters are written as
// the file writes them (JSON escapes), so that the message stays one readable line.
std::string placeOf(const Pointer &at) {
    // The root pointer prints as an empty string, which would leave a gap between the colons of
    // the message.
    if (at.empty()) {
        return "/";
    }
    std::string place;
    for (const char c : at.to_string()) {
        // Without the cast, bytes of a multi-byte UTF-8 character are negative where char is
        // signed and would be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
            // Dumping a one-character string yields its JSON escape inside quotes: a line feed
            // becomes the four characters "\n", and cutting the first and last leaves \n.
            const std::string escaped = json(std::string(1, c)).dump();
            place += escaped.substr(1, escaped.size() - 2);
        } else {
            place += c;
        }
    }
    return place;
}

// Ends the whole check at the first problem by unwinding to parseScenario or parseChannelMessage.
// Since it never returns, code after a call to it may rely on the tested condition.
[[noreturn]] void refuse(const Pointer &at, std::string reason) {
    throw Refusal{placeOf(at), std::move(reason)};
}

// What a virtual card senses: the keys a card of the file and a change on the channel share.
constexpr std::array<std::string_view, 3 + TERVEX_ANALOG_COUNT> kChangeKeys = {
    "inputs",        "temperature",   "fan",           kReadingKeys[0], kReadingKeys[1],
    kReadingKeys[2], kReadingKeys[3], kReadingKeys[4], kReadingKeys[5]};

// Accepts a key found in either list and refuses at the first other one, with the key itself as
// the last part of the place. The object must have been type-checked before.
void checkKeys(const json &object, const Pointer &at, std::initializer_list<std::string_view> known,
               std::span<const std::string_view> alsoKnown = {}) {
    for (const auto &item : object.items()) {
        bool isKnown = std::find(alsoKnown.begin(), alsoKnown.end(), item.key()) != alsoKnown.end();
        for (const auto key : known) {
            isKnown = isKnown || key == item.key();
        }
        if (!isKnown) {
            refuse(at / item.key(), "unknown key");
        }
    }
}

// Checks a document against the scenario format, value by value.
class Checker {
public:
    // Keeps a reference, so the document has to outlive the checker; both parse functions hold it
    // in a local variable during the call.
    explicit Checker(const JsonText &document) : document_(document) {}

    std::vector<CardDescription> cards() const {
        const json &document = document_.value;
        const Pointer root;
        // The type check comes first because the key checks and lookups below assume an object.
        objectAt(document, root);
        checkKeys(document, root, {"cards"});
        // Indexing a const json object with an absent key is undefined, so each lookup in this
        // class is preceded by contains or a refusal like this one.
        if (!document.contains("cards")) {
            refuse(root / "cards", "missing");
        }
        const auto &list = listAt(document["cards"], root / "cards");
        // Tested before the reserve and the loop, so an oversized list costs no per-card work.
        // Exactly kScenarioMaxCards cards pass.
        if (list.size() > kScenarioMaxCards) {
            refuse(root / "cards", "lists " + std::to_string(list.size()) + " cards, at most " +
                                       std::to_string(kScenarioMaxCards) + " allowed");
        }
        std::vector<CardDescription> cards;
        cards.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The cast cannot overflow, as the list length was limited above. The index also
            // selects the defaults of a virtual card.
            cards.push_back(cardAt(list[i], root / "cards" / i, static_cast<int32_t>(i)));
        }
        return cards;
    }

    // Reads one channel request: either a get of the state, or a set that names a card and at
    // least one value to change. The key check runs first, so a misspelt key is reported as
    // unknown before anything is called missing.
    ChannelMessage message() const {
        const json &document = document_.value;
        const Pointer root;
        objectAt(document, root);
        checkKeys(document, root, {"get", "card", "set"});
        // The two results are equal when both keys are present or both are absent, so one
        // comparison refuses both cases.
        if (document.contains("get") == document.contains("set")) {
            refuse(root, R"(needs exactly one of "get" and "set")");
        }
        ChannelMessage message;
        if (document.contains("get")) {
            const auto what = stringAt(document["get"], root / "get");
            if (what != "state") {
                // Dumping the string quotes and escapes it, which keeps the error on one line
                // whatever the client sent.
                refuse(root / "get", json(what).dump() + R"( cannot be read, only "state")");
            }
            if (document.contains("card")) {
                refuse(root / "card", R"(goes with "set" only)");
            }
            return message;
        }
        if (!document.contains("card")) {
            refuse(root / "card", "missing");
        }
        message.kind = ChannelMessage::Kind::Change;
        // The upper bound makes the cast to int32_t lossless. Whether a card with this number
        // exists is not checked here.
        message.card = static_cast<int32_t>(
            unsignedAt(document["card"], root / "card", 0, std::numeric_limits<int32_t>::max()));
        const auto &set = objectAt(document["set"], root / "set");
        // Qualified because the member checkKeys hides the free function and has no parameter for
        // the shared key list.
        tervex::checkKeys(set, root / "set", {}, kChangeKeys);
        // An empty object passes the key check, so it needs its own refusal.
        if (set.empty()) {
            refuse(root / "set", "changes nothing");
        }
        message.change = changeAt(set, root / "set");
        return message;
    }

    // The checks the Linux card's part of the file is read with.
    [[noreturn]] void refuse(const Pointer &at, std::string reason) const {
        // The qualification matters: an unqualified call would pick this member again and recurse
        // without end.
        tervex::refuse(at, std::move(reason));
    }
    void checkKeys(const json &object, const Pointer &at,
                   std::initializer_list<std::string_view> known) const {
        tervex::checkKeys(object, at, known);
    }
    // Hands the same value back once its type is proven, so callers can check and bind in one
    // expression.
    const json &objectAt(const json &value, const Pointer &at) const {
        if (!value.is_object()) {
            wrongType(at, "an object", value);
        }
        return value;
    }
    const json &listAt(const json &value, const Pointer &at) const {
        if (!value.is_array()) {
            wrongType(at, "a list", value);
        }
        return value;
    }
    std::string stringAt(const json &value, const Pointer &at) const {
        if (!value.is_string()) {
            wrongType(at, "a string", value);
        }
        return value.get<std::string>();
    }
    // Works in two steps: the spelling decides whether it is an integer, then the range is tested.
    // With a range of 0 to 255, 2.5 gives "expected an integer", while 300, -1 and a 30-digit
    // number give "is out of range 0 to 255".
    uint64_t unsignedAt(const json &value, const Pointer &at, uint64_t low, uint64_t high) const {
        if (!writtenAsInteger(value, at)) {
            wrongType(at, "an integer", value);
        }
        // -0 is read as a signed 0.
        const bool natural =
            value.is_number_unsigned() || (value.is_number_integer() && value.get<int64_t>() >= 0);
        // A negative number or an integer too large for 64 bits skips this block and reaches the
        // range refusal; converting it to uint64_t first could turn it into a plausible value.
        if (natural) {
            const auto number = value.get<uint64_t>();
            if (number >= low && number <= high) {
                return number;
            }
        }
        refuse(at, written(value, at) + " is out of range " + std::to_string(low) + " to " +
                       std::to_string(high));
    }

private:
    // The keys of kChangeKeys that `object` holds.
    CardChange changeAt(const json &object, const Pointer &at) const {
        // Shared by channel messages and virtual cards. A key that is absent leaves its member
        // without a value, which lets the caller tell "not given" from a given 0 or false.
        CardChange change;
        if (object.contains("inputs")) {
            change.inputs =
                static_cast<uint8_t>(unsignedAt(object["inputs"], at / "inputs", 0, 255));
        }
        if (object.contains("temperature")) {
            change.temperature = temperatureAt(object["temperature"], at / "temperature");
        }
        if (object.contains("fan")) {
            change.fanGood = booleanAt(object["fan"], at / "fan");
        }
        for (std::size_t i = 0; i < kReadingKeys.size(); ++i) {
            const std::string key(kReadingKeys[i]);
            if (object.contains(key)) {
                // The position in kReadingKeys is also the index into the readings, so the order
                // of the keys fixes which reading is set.
                change.readings[i] = numberAt(object[key], at / key);
            }
        }
        return change;
    }

    bool booleanAt(const json &value, const Pointer &at) const {
        if (!value.is_boolean()) {
            wrongType(at, "true or false", value);
        }
        return value.get<bool>();
    }

    // A number as the text writes it.
    std::string written(const json &number, const Pointer &at) const {
        if (number.is_number_float()) {
            // Parsing to a double loses the spelling, so the original text is looked up by the
            // number's JSON pointer; dump() is the fallback when none was recorded.
            if (const auto text = document_.numbers.find(at.to_string());
                text != document_.numbers.end()) {
                return text->second;
            }
        }
        return number.dump();
    }

    // An integer too large for any integer type is read as a floating-point number.
    bool writtenAsInteger(const json &number, const Pointer &at) const {
        // Strings, booleans and other non-numbers also end here and give false, so unsignedAt
        // reports them as the wrong type.
        if (!number.is_number_float()) {
            return number.is_number_integer();
        }
        const std::string text = written(number, at);
        // Skips a leading minus, and the size test then demands at least one digit.
        // 18446744073709551616, one past the 64-bit maximum, passes as an integer; 1e3 and 5.0 do
        // not, because of the e and the point.
        const std::size_t digits = text.starts_with('-') ? 1 : 0;
        return text.size() > digits &&
               text.find_first_not_of("0123456789", digits) == std::string::npos;
    }

    // Numbers and booleans are shown as written, other values by their kind.
    std::string describe(const json &value, const Pointer &at) const {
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
            return written(value, at);
        }
    }

    [[noreturn]] void wrongType(const Pointer &at, std::string_view expected,
                                const json &found) const {
        refuse(at, "expected " + std::string(expected) + ", found " + describe(found, at));
    }

    double numberAt(const json &value, const Pointer &at) const {
        // Integers count as numbers too, so 20 and 20.0 are both accepted and come back as a
        // double.
        if (!value.is_number()) {
            wrongType(at, "a number", value);
        }
        return value.get<double>();
    }

    // Builds one fault rule from an operation and exactly one effect, a status number or the text
    // to raise. Without "after" or "times" the rule keeps the values FaultRule starts with.
    FaultRule faultAt(const json &value, const Pointer &at) const {
        const auto &rule = objectAt(value, at);
        checkKeys(rule, at, {"op", "status", "raise", "after", "times"});
        if (!rule.contains("op")) {
            refuse(at / "op", "missing");
        }
        FaultRule fault;
        const auto name = stringAt(rule["op"], at / "op");
        const auto op = opFromName(name);
        if (!op) {
            refuse(at / "op", json(name).dump() + " is not a card operation");
        }
        fault.op = *op;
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
        if (rule.contains("after")) {
            fault.after = unsignedAt(rule["after"], at / "after", 0, kUint32Max);
        }
        if (rule.contains("times")) {
            // The lower bound is 1, unlike "after": a rule that applies zero times is refused.
            fault.times = unsignedAt(rule["times"], at / "times", 1, kUint32Max);
        }
        return fault;
    }

    AnalogValues analogAt(const json &value, const Pointer &at) const {
        const auto &list = listAt(value, at);
        AnalogValues values{};
        // The length must match exactly before the loop indexes the list; a short list would
        // otherwise be read past its end.
        if (list.size() != values.size()) {
            refuse(at, "expected " + std::to_string(values.size()) + " numbers, found " +
                           std::to_string(list.size()));
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = numberAt(list[i], at / i);
        }
        return values;
    }

    double temperatureAt(const json &value, const Pointer &at) const {
        const double celsius = numberAt(value, at);
        // Both limits are themselves accepted: -55 and 125 pass, 125.1 is refused.
        if (celsius < -55.0 || celsius > 125.0) {
            refuse(at, written(value, at) + " is out of range -55 to 125");
        }
        return celsius;
    }

    // A card with a "linux" object is made of kernel devices, any other is virtual.
    CardDescription cardAt(const json &value, const Pointer &at, int32_t index) const {
        const auto &card = objectAt(value, at);
        CardDescription description;
        if (card.contains("linux")) {
            // The narrower key list means that virtual-card keys such as "name" or "fan" beside
            // "linux" are refused as unknown, not ignored.
            checkKeys(card, at, {"linux", "faults"});
            // Passes this checker along so the Linux part reports its errors in the same form,
            // with places below /cards/<index>/linux.
            description.kind = tervex_linux::linuxCardAt(*this, card["linux"], at / "linux");
        } else {
            description.kind = virtualCardAt(card, at, index);
        }
        // Faults are read the same way for both kinds of card and keep the order of the file.
        if (card.contains("faults")) {
            const auto &faults = listAt(card["faults"], at / "faults");
            for (std::size_t i = 0; i < faults.size(); ++i) {
                description.faults.push_back(faultAt(faults[i], at / "faults" / i));
            }
        }
        return description;
    }

    // Starts from the defaults for this index and overwrites what the card names. "faults" is in
    // the key list although cardAt reads it, since it would be refused as unknown here.
    CardConfig virtualCardAt(const json &card, const Pointer &at, int32_t index) const {
        tervex::checkKeys(
            card, at,
            {"name", "id", "id_status", "name_status", "outputs", "analog", "loopback", "faults"},
            kChangeKeys);
        CardConfig config = defaultCardConfig(index);
        if (card.contains("name")) {
            config.name = stringAt(card["name"], at / "name");
            // Counts bytes, not characters, so a name with multi-byte UTF-8 characters reaches the
            // limit sooner. A name of exactly the buffer size is accepted.
            if (config.name.size() > TERVEX_NAME_BUFFER_SIZE) {
                refuse(at / "name", "is " + std::to_string(config.name.size()) +
                                        " bytes long, at most " +
                                        std::to_string(TERVEX_NAME_BUFFER_SIZE) + " allowed");
            }
        }
        // Leaves the field at its default when the key is absent. The range check makes the
        // narrowing cast lossless.
        const auto uint32At = [&](const char *key, uint32_t &field) {
            if (card.contains(key)) {
                field = static_cast<uint32_t>(unsignedAt(card[key], at / key, 0, kUint32Max));
            }
        };
        uint32At("id", config.id);
        uint32At("id_status", config.idStatus);
        uint32At("name_status", config.nameStatus);
        const CardChange change = changeAt(card, at);
        // Inputs and fan fall back to the defaults when not given, whereas temperature and the
        // readings are taken over as they are, including "no value".
        config.inputs = change.inputs.value_or(config.inputs);
        config.temperature = change.temperature;
        config.fanGood = change.fanGood.value_or(config.fanGood);
        config.analog = change.readings;
        if (card.contains("outputs")) {
            // At most 31, so just the five lowest bits can be set.
            config.outputs =
                static_cast<uint8_t>(unsignedAt(card["outputs"], at / "outputs", 0, 31));
        }
        if (card.contains("analog")) {
            const auto values = analogAt(card["analog"], at / "analog");
            for (std::size_t i = 0; i < values.size(); ++i) {
                // "analog" gives all readings at once, so a single reading key beside it would fix
                // the same value twice. The refusal points at the single key, even if both values
                // agree.
                if (change.readings[i]) {
                    refuse(at / std::string(kReadingKeys[i]), R"(is fixed by "analog" too)");
                }
                config.analog[i] = values[i];
            }
        }
        if (card.contains("loopback")) {
            config.loopback = booleanAt(card["loopback"], at / "loopback");
        }
        return config;
    }

    const JsonText &document_;
};

// Joins the three parts, for example "cards.json: /cards/0/fan: expected true or false, found 1".
std::string refusal(std::string_view source, std::string_view place, std::string_view reason) {
    return std::string(source) + ": " + std::string(place) + ": " + std::string(reason);
}

// Takes the size as text because readScenarioFile may know no exact figure and passes "more than
// 1048576".
std::string tooLong(std::string_view size) {
    return "is " + std::string(size) + " bytes long, at most " + std::to_string(kScenarioMaxBytes) +
           " allowed";
}

} // namespace

// Runs three stages, size, syntax and format, each of which needs the one before to have passed.
// Any refusal gives an empty card list with the error set, never the cards read so far.
Scenario parseScenario(std::string_view text, std::string_view source) {
    if (text.size() > kScenarioMaxBytes) {
        return {{}, refusal(source, "/", tooLong(std::to_string(text.size())))};
    }
    JsonError syntax;
    const auto document = readJsonText(text, syntax);
    if (!document) {
        return {{}, refusal(source, syntax.place, syntax.reason)};
    }
    try {
        return {Checker(*document).cards(), {}};
    } catch (const Refusal &refused) {
        return {{}, refusal(source, refused.place, refused.reason)};
    }
}

// Same stages as parseScenario but with the smaller channel limit, and the error has no source in
// front: "<place>: <reason>".
ChannelMessage parseChannelMessage(std::string_view text) {
    ChannelMessage refused;
    if (text.size() > kChannelMessageMaxBytes) {
        refused.error = "/: is " + std::to_string(text.size()) + " bytes long, at most " +
                        std::to_string(kChannelMessageMaxBytes) + " allowed";
        return refused;
    }
    JsonError syntax;
    const auto document = readJsonText(text, syntax);
    if (!document) {
        refused.error = syntax.place + ": " + syntax.reason;
        return refused;
    }
    try {
        // A refusal discards the half-filled message; the one returned from the catch block
        // carries nothing but the error.
        return Checker(*document).message();
    } catch (const Refusal &refusal) {
        refused.error = refusal.place + ": " + refusal.reason;
        return refused;
    }
}

Scenario readScenarioFile(const std::string &path) {
    // Closes the file on each return path below. The deleter does not run for a null pointer, so a
    // failed open needs no special care.
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                                &std::fclose);
    if (!file) {
        // The failed step stands where the place normally goes, giving "<path>: cannot open:
        // <system reason>".
        return {{}, refusal(path, "cannot open", std::strerror(errno))};
    }
    // A file over the limit is refused without reading it; any other at its first byte past it.
    struct stat info {};
    // Sizes are trusted for regular files alone, since st_size says nothing useful about a pipe or
    // device. Those, and a file that grows meanwhile, are bounded by the loop below.
    if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > kScenarioMaxBytes) {
        return {{},
                refusal(path, "/", tooLong(std::to_string(static_cast<uint64_t>(info.st_size))))};
    }
    std::string text;
    char block[4096];
    std::size_t count = 0;
    // Uses <= so that a text of exactly the limit gets one more read, which tells the end of the
    // file from a further byte. Text can therefore exceed the limit by at most one block of 4096
    // bytes.
    while (text.size() <= kScenarioMaxBytes &&
           (count = std::fread(block, 1, sizeof block, file.get())) > 0) {
        text.append(block, count);
    }
    // fread returns 0 both at the end and on an error; without this test a failed read would be
    // parsed as a shorter file.
    if (std::ferror(file.get())) {
        return {{}, refusal(path, "cannot read", std::strerror(errno))};
    }
    // Reading stopped early, so the real size is unknown and the message says "more than".
    if (text.size() > kScenarioMaxBytes) {
        return {{}, refusal(path, "/", tooLong("more than " + std::to_string(kScenarioMaxBytes)))};
    }
    return parseScenario(text, path);
}

} // namespace tervex
