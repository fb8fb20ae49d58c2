/*
 * Puts fault entries into words: the heading, the list with one paragraph per entry, and the line
 * that opens a copy. ListedFor chooses between two forms: Showing cuts long texts and gives only
 * times of day, while Copying takes each text as the entry holds it and adds dates. The functions
 * keep no state and work from their arguments alone.
 */
#include "app/FaultReportText.h"

#include <QStringList>

#include "display/CardText.h"

namespace {

// Only exactly 1 takes the singular: "1 fault", but "0 faults" and "3 faults".
QString counted(qsizetype count, const char *one, const char *many) {
    return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

// The time of day as the window stamps its log, with the date before it when copied: a copied
// report is read on another day.
QString stampText(const QDateTime &time, ListedFor use) {
    const QString stamp = timeStamp(time.time());
    return use == ListedFor::Copying ? time.date().toString(Qt::ISODate) + QLatin1Char(' ') + stamp
                                     : stamp;
}

QString timesText(const FaultReport::Entry &entry, ListedFor use) {
    // After a single occurrence the first and last times are the same, so one stamp is enough.
    if (entry.count == 1) {
        return QStringLiteral("once, at ") + stampText(entry.first, use);
    }
    return counted(entry.count, "time", "times") + QStringLiteral(", first at ") +
           stampText(entry.first, use) + QStringLiteral(", last at ") + stampText(entry.last, use);
}

// "in AI_ReadAll on card 0": the card library call that raised the fault. A fault that no
// call was recorded for says so only in a copy, for whoever reads it later.
QString placeText(const FaultReport::CallPlace &place, ListedFor use) {
    if (place.call.isEmpty()) {
        return use == ListedFor::Copying ? QStringLiteral("no card library call recorded")
                                         : QString();
    }
    QString text = QStringLiteral("in ") + place.call;
    if (place.card != FaultReport::kNoCard) {
        text += QStringLiteral(" on card ") + QString::number(place.card);
    }
    return text;
}

} // namespace

QString shownFaultText(const QString &text, qsizetype length) {
    // The text may be only the beginning of what was raised, with `length` counting all of it. The
    // sizes then differ, and the note is added with the raised length.
    if (length <= kShownFaultLength && text.size() == length) {
        return text;
    }
    return text.left(kShownFaultLength) + QStringLiteral("\u2026 (") +
           counted(length, "character", "characters") +
           QStringLiteral(" in all; Copy takes the whole text)");
}

// The total includes repeats and can exceed the paragraphs below it: one fault raised three times
// and another raised once give "4 faults" above two paragraphs.
QString faultReportHeading(int total) {
    return QStringLiteral("An operation failed and was abandoned. ") +
           counted(total, "fault", "faults") +
           QStringLiteral(" since this report opened, newest first:");
}

// Keeps the order of the entries, which arrive newest first, so the note on dropped older faults
// belongs at the end. Without entries or dropped faults the result is empty.
QString faultReportList(const std::vector<FaultReport::Entry> &entries, int dropped,
                        ListedFor use) {
    // Begins with a line break, so the place and the times each get an indented line of their own
    // under the text.
    const QString indent = QStringLiteral("\n    ");
    QStringList paragraphs;
    for (const FaultReport::Entry &entry : entries) {
        QString paragraph =
            entry.handler + QStringLiteral(": ") +
            (use == ListedFor::Copying ? entry.text : shownFaultText(entry.text, entry.length));
        // An empty place adds no line, so an entry without a recorded call shows just its text and
        // times.
        if (const QString place = placeText(entry.place, use); !place.isEmpty()) {
            paragraph += indent + place;
        }
        paragraphs << paragraph + indent + timesText(entry, use);
    }
    if (dropped > 0) {
        paragraphs << counted(dropped, "older fault", "older faults") +
                          QStringLiteral(" not listed.");
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

QString faultReportOrigin(const QString &program, const QString &version, const QDateTime &copied) {
    return program + QLatin1Char(' ') + version + QStringLiteral(", copied ") +
           stampText(copied, ListedFor::Copying);
}
