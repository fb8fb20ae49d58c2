/*
 * Builds display texts by looking values up in the header's tables.
 */
#include "display/CardNames.h"

#include "display/CardText.h"

QString analogReadingText(std::size_t index, double reading) {
    // at() throws std::out_of_range for an index past the table. External Temp at 710 gives 710 -
    // 460, "250.0 mV".
    const AnalogLine &line = kAnalogLines.at(index);
    return QString::fromUtf8(line.name) + QStringLiteral(": ") + valueText(reading - line.offset) +
           QString::fromUtf8(line.unit);
}

QString restartActionText(uint32_t code) {
    for (const RestartChoice &choice : kRestartChoices) {
        if (code == choice.base) {
            return QString::fromUtf8(choice.caption);
        }
        // Bases lie two apart, so codes 0 to 5 match once; 6 falls through.
        if (code == choice.base + 1) {
            return QString::fromUtf8(choice.caption) + QStringLiteral(", ") +
                   QString::fromUtf8(kDisableWatchdogCaption);
        }
    }
    return QStringLiteral("action %1").arg(code);
}
