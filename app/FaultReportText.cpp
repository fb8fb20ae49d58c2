/*
 * Turns fault entries into the plain text of the report, without keeping any state.
 * faultReportList() serves both the window, with long texts cut, and the clipboard, with the kept
 * texts in full.
 */
#include "app/FaultReportText.h"

#include <QStringList>

#include "display/CardText.h"

namespace {

// Only 1 takes the singular, so 0 gives the plural.
QString counted(qsizetype count, const char *one, const char *many) {
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

QString timesText(const FaultReport::Entry &entry) {
    if (entry.count == 1) {
        return QStringLiteral("once, at ") + timeStamp(entry.first);
    }
    return counted(entry.count, "time", "times") + QStringLiteral(", first at ") +
           timeStamp(entry.first) + QStringLiteral(", last at ") + timeStamp(entry.last);
}

} // namespace

QString shownFaultText(const QString &text, qsizetype length) {
    // The second test catches a text already shorter than its length as raised. Exactly 240
    // characters pass unchanged; 1000 become the first 240 and a note that says "1000 characters
    // in all".
    if (length <= ShownFaultLength && text.size() == length) {
        return text;
    }
    return text.left(ShownFaultLength) + QStringLiteral("\u2026 (") +
           counted(length, "character", "characters") +
           QStringLiteral(" in all; Copy takes the whole text)");
}

// Repeats count: one fault raised three times reads "3 faults" here, above a single paragraph that
// says "3 times".
QString faultReportHeading(int total) {
    return QStringLiteral("An operation failed and was abandoned. ") +
           counted(total, "fault", "faults") +
           QStringLiteral(" since this report opened, newest first:");
}

QString faultReportList(const std::vector<FaultReport::Entry> &entries, int dropped, bool whole) {
    QStringList paragraphs;
    for (const FaultReport::Entry &entry : entries) {
        const QString text = whole ? entry.text : shownFaultText(entry.text, entry.length);
        paragraphs << entry.handler + QStringLiteral(": ") + text + QStringLiteral("\n    ") +
                          timesText(entry);
    }
    // Comes last because the list runs from newest to oldest. With 22 distinct faults, 20 are
    // listed and this line reads "2 older faults not listed."
    if (dropped > 0) {
        paragraphs << counted(dropped, "older fault", "older faults") +
                          QStringLiteral(" not listed.");
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}
