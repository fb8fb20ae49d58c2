/*
 * Builds the texts for analog readings and watchdog restart codes from the tables in the header,
 * with kNoReadingText for a reading that is not finite.
 */
#include "display/CardNames.h"

#include <cmath>

#include "display/CardText.h"

QString readingText(double reading) {
    return std::isfinite(reading) ? valueText(reading) : QString::fromLatin1(kNoReadingText);
}

QString analogReadingText(std::size_t index, double reading) {
    // at() throws std::out_of_range for an index past the table.
    const AnalogLine &line = kAnalogLines.at(index);
    const QString label = QString::fromUtf8(line.name) + QStringLiteral(": ");
    if (!std::isfinite(reading)) {
        return label + readingText(reading);
    }
    return label + valueText(reading - line.offset) + QString::fromUtf8(line.unit);
}

QString restartActionText(uint32_t code) {
    for (const RestartChoice &choice : kRestartChoices) {
        if (code == choice.base) {
            return QString::fromUtf8(choice.caption);
        }
        // The bases are even (4, 2, 0), so base + 1 never meets another choice: 3 is "Soft" with
        // the watchdog disabled, 6 matches none.
        if (code == choice.base + 1) {
            return QString::fromUtf8(choice.caption) + QStringLiteral(", ") +
                   QString::fromUtf8(kDisableWatchdogCaption);
        }
    }
    return QStringLiteral("action %1").arg(code);
}
