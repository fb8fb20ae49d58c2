/*
 * Keeps one growing text per card and tells views of changes by signals. reset() sizes the table,
 * introduce() sets a log's first text and AddCardLog() adds to it. The latter two find their card
 * through record(), so a number outside the table changes nothing and emits nothing.
 */
#include "procedures/CardLogs.h"

#include <algorithm>

#include "display/CardText.h"

const QString CardLogs::LogBreak = QStringLiteral("\r\n\r\n");

const QString CardLogs::NoCardsText =
    QStringLiteral("No cards found. The cards may not be installed, or they may be installed "
                   "using a driver other than TERVEX.sys.");

// Built from LogBreak at start-up, so LogBreak must stay defined above it in this file.
const QString CardLogs::IntroText =
    QStringLiteral("TERVEX provides special functions for watchdog cards.") + LogBreak +
    QStringLiteral("Click \"Handle Watchdog IRQ\" to handle the next IRQ for the card selected "
                   "above with the selected action.") +
    LogBreak +
    QStringLiteral("You can also click \"Test Watchdog Timing\" to set the watchdog timer, pet it "
                   "a few times, then let it time out, \"Read Temp\" to read the "
                   "temperature(if installed), \"Read Status\" to read the card's status byte, "
                   "\"Read Digital In\" to start/stop reading the card's various digital inputs, "
                   "or \"Write Digital Out\" to write to the card's various digital outputs.") +
    LogBreak;

void CardLogs::reset(int32_t count) {
    // A negative count, cast as it is, would become a huge size. The old logs are dropped, and
    // pointers got from record() end with them.
    CardData.assign(static_cast<size_t>(std::max<int32_t>(count, 0)), TCardData{});
    emit rewritten(-1);
}

void CardLogs::introduce(int32_t card) {
    if (TCardData *entry = record(card)) {
        entry->Log = IntroText;
        emit rewritten(card);
    }
}

void CardLogs::AddCardLog(int32_t card, const QString &message) {
    TCardData *entry = record(card);
    if (!entry) {
        return;
    }
    entry->Log += message + LogBreak;
    // Sent once the log has grown, so a slot that reads the record finds the message there.
    emit appended(card, message);
}

bool CardLogs::succeeded(int32_t card, uint32_t status, const char *call) {
    if (status != 0) {
        AddCardLog(card, callErrorText(status, call));
    }
    return status == 0;
}

TCardData *CardLogs::record(int32_t card) {
    if (card < 0 || static_cast<size_t>(card) >= CardData.size()) {
        return nullptr;
    }
    return &CardData[static_cast<size_t>(card)];
}

const TCardData *CardLogs::record(int32_t card) const {
    return const_cast<CardLogs *>(this)->record(card);
}
