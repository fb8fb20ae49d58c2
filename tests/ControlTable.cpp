/*
 * Parses the JSON control table on first use and answers lookups by name from that one copy. A
 * lookup scans in file order, so the first of two equal names wins. Click points are summed from
 * the rectangles along a control's chain of parents.
 */
#include "tests/ControlTable.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// JSON null gives no value, while an empty string stays a value of its own.
std::optional<QString> optionalText(const nlohmann::json &value) {
    return value.is_null() ? std::nullopt
                           : std::optional(QString::fromStdString(value.get<std::string>()));
}

std::vector<ControlEntry> readTable() {
    const std::string path = WDG_SOURCE_DIR "/tests/controls.json";
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    const nlohmann::json table = nlohmann::json::parse(file);
    std::vector<ControlEntry> entries;
    for (const nlohmann::json &control : table.at("controls")) {
        const auto rect = control.at("rect").get<std::vector<int>>();
        // A null parent becomes the empty string, which ends the walk in clickPoint.
        entries.push_back({QString::fromStdString(control.at("name").get<std::string>()),
                           QString::fromStdString(control.at("kind").get<std::string>()),
                           optionalText(control.at("parent")).value_or(QString()),
                           optionalText(control.at("caption")),
                           QRect(rect.at(0), rect.at(1), rect.at(2), rect.at(3)),
                           optionalText(control.at("accessible")),
                           optionalText(control.at("role"))});
    }
    return entries;
}

} // namespace

const std::vector<ControlEntry> &controlTable() {
    // If reading throws, the next call tries again.
    static const std::vector<ControlEntry> table = readTable();
    return table;
}

const ControlEntry &controlEntry(const QString &name) {
    for (const ControlEntry &entry : controlTable()) {
        if (entry.name == name) {
            return entry;
        }
    }
    throw std::out_of_range("no control " + name.toStdString() + " in tests/controls.json");
}

QPoint clickPoint(const QString &name) {
    const ControlEntry &control = controlEntry(name);
    QPoint origin;
    // The entry without a parent adds nothing. A control at (10, 20), 17 high, in a panel at (100,
    // 50) gives (110, 70) + (6, 8) = (116, 78).
    for (const ControlEntry *entry = &control; !entry->parent.isEmpty();
         entry = &controlEntry(entry->parent)) {
        origin += entry->rect.topLeft();
    }
    return origin + QPoint(6, control.rect.height() / 2);
}
