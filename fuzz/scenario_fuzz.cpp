// Fuzz target of the virtual card's scenario reader: no input may crash it, an accepted
// scenario gives exactly the cards its text describes, with every value in range, and a
// refused one says where the problem lies.
#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "card_file.h"
#include "fuzz_rules.h"
#include "linux_card_config.h"
#include "sensed_json.h"
#include "virtual_card_config.h"

namespace {

using fuzz_rules::broken;

// An entry that is not set becomes null and keeps its place, so an index still names the same
// entry: three entries with only the second set give [null, x, null].
template <class Entry, std::size_t N>
nlohmann::json entriesText(const std::array<std::optional<Entry>, N> &entries) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto &entry : entries) {
        list.push_back(entry ? nlohmann::json(*entry) : nlohmann::json());
    }
    return list;
}

// A Linux card's devices written out with every key of the format.
nlohmann::json linuxText(const tervex_linux::LinuxCardConfig &card) {
    // Parts the card lacks are left out, not written as null; "watchdog" is the one key present in
    // each case.
    nlohmann::json text = {{"watchdog", card.watchdog}};
    if (card.hwmon) {
        text["hwmon"] = {{"chip", card.hwmon->chip}, {"analog", entriesText(card.hwmon->analog)}};
        if (card.hwmon->temperature) {
            text["hwmon"]["temperature"] = *card.hwmon->temperature;
        }
        if (card.hwmon->fan) {
            text["hwmon"]["fan"] = *card.hwmon->fan;
        }
    }
    if (card.gpio) {
        text["gpio"] = {{"chip", card.gpio->chip},
                        {"inputs", entriesText(card.gpio->inputs)},
                        {"outputs", entriesText(card.gpio->outputs)}};
    }
    if (card.pwm) {
        text["pwm"] = {{"chip", card.pwm->chip},
                       {"channels", entriesText(card.pwm->channels)},
                       {"period_ns", card.pwm->periodNs}};
    }
    if (card.speaker) {
        text["speaker"] = *card.speaker;
    }
    return text;
}

// A card written out with every key of the format, as a scenario would set it.
nlohmann::json cardText(const tervex::CardDescription &description) {
    // The array stands there even without faults, as it does in describedCard(), or the two would
    // differ for a card that has none.
    nlohmann::json text = {{"faults", nlohmann::json::array()}};
    // The pointer form of any_cast gives null for another type, which selects the branch. The
    // reference form below throws instead, so a config of neither type ends the run.
    if (const auto *linuxCard = std::any_cast<tervex_linux::LinuxCardConfig>(&description.config)) {
        text["linux"] = linuxText(*linuxCard);
    } else {
        const auto &card = std::any_cast<const tervex_sim::CardConfig &>(description.config);
        text.update({{"name", card.name},
                     {"id", card.id},
                     {"id_status", card.idStatus},
                     {"name_status", card.nameStatus},
                     {"outputs", card.outputs},
                     {"loopback", card.loopback}});
        tervex_sim::writeSensed(card.sensed, text);
    }
    for (const auto &fault : description.faults) {
        nlohmann::json rule = {{"op", tervex::opName(fault.op)}, {"after", fault.after}};
        if (const auto *status = std::get_if<uint32_t>(&fault.effect)) {
            rule["status"] = *status;
        } else {
            rule["raise"] = std::get<std::string>(fault.effect);
        }
        // An unlimited rule gets no "times" key. describedCard() fills in no default for it
        // either, so the key has to be missing on both sides.
        if (fault.times) {
            rule["times"] = *fault.times;
        }
        text["faults"].push_back(rule);
    }
    return text;
}

// What the input says of card `index`: its keys over those of a card that sets nothing. A Linux
// card's devices are taken as read: they are checked by reading them back.
nlohmann::json describedCard(const nlohmann::json &input, std::size_t index,
                             const tervex::CardDescription &read) {
    // Any further key in a Linux card's text, say "name", is copied onto this base and fails the
    // comparison, since cardText() writes only "linux" and "faults" for such a card.
    nlohmann::json card =
        input.contains("linux")
            ? nlohmann::json{{"linux", cardText(read)["linux"]},
                             {"faults", nlohmann::json::array()}}
            : cardText({tervex_sim::defaultCardConfig(static_cast<int32_t>(index)), nullptr, {}});
    for (const auto &item : input.items()) {
        // "analog" is a short form: element i is stored under the key of reading i, the way
        // cardText() writes it, and "analog" itself never reaches the result. A list that is too
        // short makes at() throw.
        if (item.key() == "analog") {
            for (std::size_t i = 0; i < TERVEX_ANALOG_COUNT; ++i) {
                card[std::string(tervex_sim::readingField(i).key)] = item.value().at(i);
            }
        } else if (item.key() != "linux") {
            card[item.key()] = item.value();
        }
    }
    // The text may leave out "after", while cardText() writes it for each rule. A rule without it
    // therefore counts as starting at 0.
    for (auto &rule : card["faults"]) {
        if (!rule.contains("after")) {
            rule["after"] = 0;
        }
    }
    return card;
}

// Expects a scenario without an error. Limits come first, then a comparison with the text as
// nlohmann reads it, then a round trip through the reader. Text that the reader takes but nlohmann
// cannot parse throws here and ends the run as well.
void checkAccepted(std::string_view input, const tervex::Scenario &scenario) {
    if (scenario.cards.size() > tervex::kScenarioMaxCards) {
        broken("at most the card limit", std::to_string(scenario.cards.size()));
    }
    for (const auto &description : scenario.cards) {
        // The limits below concern virtual cards only; Linux cards pass on to the comparisons.
        const auto *virtualCard = std::any_cast<tervex_sim::CardConfig>(&description.config);
        if (!virtualCard) {
            continue;
        }
        const auto &card = *virtualCard;
        if (card.name.size() > TERVEX_NAME_BUFFER_SIZE) {
            broken("names fit the name buffer", card.name);
        }
        // 0x1F is 1 + 2 + 4 + 8 + 16, so 31 passes and 32, which is bit 5, does not.
        if (card.outputs > 0x1F) {
            broken("outputs use bits 0 to 4", std::to_string(card.outputs));
        }
        // A card may leave its temperature unset, which is no error; both limits themselves are
        // allowed.
        if (const auto celsius = card.sensed[tervex_sim::SensedTemperature];
            celsius &&
            (*celsius < tervex_sim::kCelsiusLow || *celsius > tervex_sim::kCelsiusHigh)) {
            broken("temperatures are in range", std::to_string(*celsius));
        }
    }
    // The cards are those the text describes, read by nlohmann on its own ...
    const auto described = nlohmann::json::parse(input)["cards"];
    nlohmann::json cards = nlohmann::json::array();
    for (std::size_t i = 0; i < scenario.cards.size(); ++i) {
        cards.push_back(cardText(scenario.cards[i]));
        // JSON numbers compare by value, so 20 in the text equals a reading held as 20.0.
        if (cards[i] != describedCard(described.at(i), i, scenario.cards[i])) {
            broken("an accepted card is the one its text describes",
                   cards[i].dump() + "\nfrom " + described.at(i).dump());
        }
    }
    // Had the reader returned more cards than the text lists, described.at(i) would have thrown
    // above. This finds the opposite, a card that was dropped.
    if (described.size() != cards.size()) {
        broken("every card described is read", std::to_string(cards.size()));
    }
    // ... and written out again they read back the same.
    const nlohmann::json document = {{"cards", cards}};
    const auto again = tervex::parseScenario(document.dump(), "again.json");
    nlohmann::json cardsAgain = nlohmann::json::array();
    for (const auto &card : again.cards) {
        cardsAgain.push_back(cardText(card));
    }
    // The error is tested by itself because a refused document gives no cards: for a scenario with
    // an empty list the two arrays would still be equal.
    if (!again.error.empty() || cardsAgain != cards) {
        broken("accepted cards written out read back the same", again.error);
    }
}

} // namespace

// Inputs reach the reader's size limit unless the command line says otherwise.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    // Both are static because the fuzzer goes on using the pointers after this function has
    // returned.
    static std::vector<char *> arguments(*argv, *argv + *argc);
    static std::string maxLen = "-max_len=" + std::to_string(tervex::kScenarioMaxBytes);
    // A limit given by the user wins: argc and argv are then left as they came.
    for (const char *argument : arguments) {
        if (std::string_view(argument).starts_with("-max_len=")) {
            return 0;
        }
    }
    // The option goes right after the program's name, which must stay first. Inserting can move
    // the vector's storage, so its address is handed out only after the last change.
    arguments.insert(arguments.begin() + 1, maxLen.data());
    // An argument list ends with a null pointer that argc does not count: "prog corpus" becomes
    // three arguments in a vector of four.
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size() - 1);
    *argv = arguments.data();
    return 0;
}

// The bytes carry no terminating zero, so the view takes its length from size. An empty error is
// what marks a scenario as accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const tervex::Scenario scenario = tervex::parseScenario(text, "fuzz.json");
    if (scenario.error.empty()) {
        checkAccepted(text, scenario);
    } else {
        // A refusal must not leave cards behind that were read before the faulty place.
        if (!scenario.cards.empty()) {
            broken("a refused scenario gives no card", scenario.error);
        }
        fuzz_rules::checkRefusal(scenario.error, "fuzz.json");
    }
    return 0;
}
