// The run record as JSON: the station, the cards, and for each case its outcome, measurements
// (name, value, units, limits, outcome, time) and time-stamped steps.
#include "check/Reports.h"

#include <cmath>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// toStdString() gives UTF-8, the encoding the JSON library expects of its strings.
json text(const QString &value) {
    return value.toStdString();
}

// A time that was never set, or a reason that was never given, is null rather than "".
json textOrNull(const QString &value) {
    return value.isEmpty() ? json(nullptr) : json(value.toStdString());
}

// JSON has no NaN or infinity: such a value is null, never a made-up number.
json number(double value) {
    return std::isfinite(value) ? json(value) : json(nullptr);
}

// A side left unchecked is null, and so is a limit that number() cannot write, such as infinity.
json limit(const std::optional<double> &value) {
    return value ? number(*value) : json(nullptr);
}

// Gathers the measurements and steps into arrays first, then moves them into the case's object.
// Name, classname and message come from the same functions the JUnit report calls, so both reports
// word a case alike.
json caseJson(const CaseRecord &record) {
    // Starting from json::array() keeps a case without measurements at []; a default json value
    // would be written as null.
    json measurements = json::array();
    for (const Measurement &m : record.measurements) {
        measurements.push_back({{"name", text(m.name)},
                                {"value", number(m.value)},
                                {"units", text(m.units)},
                                {"low", limit(m.low)},
                                {"high", limit(m.high)},
                                {"outcome", outcomeName(m.outcome)},
                                {"time", textOrNull(isoTime(m.time))}});
    }
    json steps = json::array();
    for (const Step &step : record.steps) {
        steps.push_back({{"time", textOrNull(isoTime(step.time))}, {"text", text(step.text)}});
    }
    return {{"card", record.card},
            {"check", text(record.check)},
            {"repetition", record.repetition},
            {"name", text(caseName(record))},
            {"classname", text(caseClassname(record))},
            {"outcome", outcomeName(record.outcome)},
            {"reason", textOrNull(record.reason)},
            {"message", textOrNull(caseMessage(record))},
            {"started", textOrNull(isoTime(record.started))},
            {"seconds", number(record.seconds)},
            {"measurements", std::move(measurements)},
            {"steps", std::move(steps)}};
}

} // namespace

QByteArray jsonReport(const RunRecord &record) {
    json cards = json::array();
    for (const CardIdentity &card : record.cards) {
        // The id is a plain number here, where the JUnit report writes hexadecimal text: 255
        // against 0x000000FF.
        cards.push_back({{"card", card.card}, {"name", text(card.name)}, {"id", card.id}});
    }
    json cases = json::array();
    for (const CaseRecord &c : record.cases) {
        cases.push_back(caseJson(c));
    }
    json unsafeEnds = json::array();
    for (const QString &unsafe : record.unsafeEnds) {
        unsafeEnds.push_back(text(unsafe));
    }
    // The library sorts an object's keys by name, so "cards" is written before "station" whatever
    // the order here. The counts cover the cases in the record; an interruption adds nothing to
    // them, while the JUnit report counts it as one more test.
    const json report = {
        {"station",
         {{"host", text(record.host)},
          {"kernel", text(record.kernel)},
          {"tool", text(record.tool)},
          {"version", text(record.version)}}},
        {"started", textOrNull(isoTime(record.started))},
        {"seconds", number(record.seconds)},
        {"interrupted", record.interrupted},
        {"interruption", record.interrupted ? textOrNull(record.interruption) : json(nullptr)},
        {"unsafe_ends", std::move(unsafeEnds)},
        {"counts",
         {{"passed", casesWith(record, Outcome::Pass)},
          {"failed", casesWith(record, Outcome::Fail)},
          {"skipped", casesWith(record, Outcome::Skip)}}},
        {"cards", std::move(cards)},
        {"cases", std::move(cases)}};
    // Indents by two spaces and leaves non-ASCII text as UTF-8. The replace handler writes U+FFFD
    // for invalid UTF-8, where the default one would throw and no report would come out.
    const std::string out = report.dump(2, ' ', false, json::error_handler_t::replace) + '\n';
    return QByteArray::fromStdString(out);
}
