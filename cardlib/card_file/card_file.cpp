// Scenario files are checked strictly: a typo must not silently give a healthy card.
#include "card_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "card_kind.h"
#include "json_checks.h"
#include "json_text.h"

namespace tervex {
namespace {

using nlohmann::json;
using Pointer = json::json_pointer;

// Checks a document against the scenario format, value by value.
class Checker : public JsonChecks {
public:
    using JsonChecks::JsonChecks;

    // Walks the document from the top down, handing each value on with its JSON pointer so that a
    // refusal can name the place. The first thing refused throws, so no partly read list is ever
    // returned.
    std::vector<CardDescription> cards() const {
        const json &top = document();
        const Pointer root;
        objectAt(top, root);
        checkKeys(top, root, {"cards"});
        if (!top.contains("cards")) {
            // refuse() does not return, so the lookup below is reached only with the key present.
            // That matters because operator[] on a const json does not check for a missing key.
            refuse(root / "cards", "missing");
        }
        const auto &list = listAt(top["cards"], root / "cards");
        // Checked before any card is reserved or read. It also keeps each index at 1023 or less,
        // well within int32_t. An empty list passes and gives no cards.
        if (list.size() > kScenarioMaxCards) {
            refuse(root / "cards", "lists " + std::to_string(list.size()) + " cards, at most " +
                                       std::to_string(kScenarioMaxCards) + " allowed");
        }
        std::vector<CardDescription> cards;
        cards.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            // The third card, for example, is read at /cards/2 with index 2.
            cards.push_back(cardAt(list[i], root / "cards" / i, static_cast<int32_t>(i)));
        }
        return cards;
    }

private:
    // Reads one fault rule. Keys are checked first, so a misspelt "times" is refused instead of
    // leaving the default in force.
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
            // dump() quotes and escapes the name, so a line break inside it cannot split the
            // message.
            refuse(at / "op", json(name).dump() + " is not a card operation");
        }
        fault.op = *op;
        // Equal answers mean neither key (false, false) or both (true, true). The rule as a whole
        // is refused, since no single key is at fault.
        if (rule.contains("status") == rule.contains("raise")) {
            refuse(at, R"(needs exactly one of "status" and "raise")");
        }
        // The upper bound passed to unsignedAt makes the narrowing cast lossless.
        if (rule.contains("status")) {
            // 0 makes a call that reports success but writes nothing.
            fault.effect =
                static_cast<uint32_t>(unsignedAt(rule["status"], at / "status", 0, kUint32Max));
        } else {
            fault.effect = stringAt(rule["raise"], at / "raise");
        }
        // Without "after" or "times" the rule keeps the values FaultRule starts with.
        if (rule.contains("after")) {
            fault.after = unsignedAt(rule["after"], at / "after", 0, kUint32Max);
        }
        // The range starts at 1, so a rule that would apply zero times is refused.
        if (rule.contains("times")) {
            fault.times = unsignedAt(rule["times"], at / "times", 1, kUint32Max);
        }
        return fault;
    }

    // The card's kind reads what is its own; the fault rules are every kind's.
    CardDescription cardAt(const json &value, const Pointer &at, int32_t index) const {
        const auto &card = objectAt(value, at);
        // The kind's reader runs before the fault rules, so its refusals come first. It has to
        // accept "faults" as a known key, or no card could carry rules.
        CardDescription description = kindOf(card, at).read(*this, card, at, index);
        if (card.contains("faults")) {
            const auto &faults = listAt(card["faults"], at / "faults");
            for (std::size_t i = 0; i < faults.size(); ++i) {
                description.faults.push_back(faultAt(faults[i], at / "faults" / i));
            }
        }
        return description;
    }

    // Picks the first listed kind whose key the card holds. The keyless kind is only remembered
    // during the loop, so its position in the list cannot hide a kind that the card does name.
    const CardKind &kindOf(const json &card, const Pointer &at) const {
        const CardKind *unnamed = nullptr;
        for (const CardKind *kind : cardKinds()) {
            if (kind->key.empty()) {
                unnamed = kind;
            } else if (card.contains(kind->key)) {
                return *kind;
            }
        }
        if (!unnamed) {
            refuse(at, "names no kind of card");
        }
        return *unnamed;
    }
};

// A full message reads like "a.json: /cards/0/faults: expected a list, found null".
std::string refusal(std::string_view source, std::string_view place, std::string_view reason) {
    return std::string(source) + ": " + std::string(place) + ": " + std::string(reason);
}

// The size comes as text because a caller may know only a lower bound, as in "more than 1048576".
std::string tooLong(std::string_view size) {
    return "is " + std::string(size) + " bytes long, at most " + std::to_string(kScenarioMaxBytes) +
           " allowed";
}

} // namespace

// Turns both syntax errors and a Refusal into the error string, with an empty card list beside it.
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

// Reads the file in binary and leaves all checks of its content to parseScenario, with the path as
// the source named in messages.
Scenario readScenarioFile(const std::string &path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(std::fopen(path.c_str(), "rb"),
                                                                &std::fclose);
    if (!file) {
        return {{}, refusal(path, "cannot open", std::strerror(errno))};
    }
    // A file over the limit is refused without reading it; any other at its first byte past it.
    struct stat info {};
    // Only a regular file's st_size tells how much there is to read; a pipe, for example, goes on
    // to the counting loop.
    if (fstat(fileno(file.get()), &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<uint64_t>(info.st_size) > kScenarioMaxBytes) {
        return {{},
                refusal(path, "/", tooLong(std::to_string(static_cast<uint64_t>(info.st_size))))};
    }
    std::string text;
    char block[4096];
    std::size_t count = 0;
    // A text of exactly the limit still gets one more read, which tells a file that ends there
    // from a longer one. The text can thus pass the limit by at most one block of 4096 bytes.
    while (text.size() <= kScenarioMaxBytes &&
           (count = std::fread(block, 1, sizeof block, file.get())) > 0) {
        text.append(block, count);
    }
    // fread gives 0 both at the end and on failure; ferror tells them apart.
    if (std::ferror(file.get())) {
        return {{}, refusal(path, "cannot read", std::strerror(errno))};
    }
    if (text.size() > kScenarioMaxBytes) {
        return {{}, refusal(path, "/", tooLong("more than " + std::to_string(kScenarioMaxBytes)))};
    }
    return parseScenario(text, path);
}

// Each {} holds no key, so kindOf gives it the keyless kind.
std::vector<CardDescription> defaultCards() {
    return parseScenario(R"({"cards": [{}, {}]})", "the default cards").cards;
}

} // namespace tervex
