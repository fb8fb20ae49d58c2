// The card table and each card's log: the line rules (each message followed by a blank line,
// CR LF CR LF), the introduction every listed card's log starts with, and the text for a machine
// without cards. Views of the logs follow by the signals.
#pragma once

#include <cstdint>
#include <vector>

#include <QObject>
#include <QString>

#include "procedures/CardCall.h"

// One record per card reported by the card library.
struct TCardData {
    // The card's whole log since start-up; only CardLogs writes it.
    QString Log;
};

class CardLogs : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    static const QString LogBreak;    // "\r\n\r\n", after every message
    static const QString IntroText;   // a listed card's first lines, LogBreak included
    static const QString NoCardsText; // shown when the library lists no card

    // One empty record per card, in card order.
    void reset(int32_t count);
    // Starts `card`'s log with the introduction.
    void introduce(int32_t card);

    // Appends `message` and LogBreak to `card`'s log; a card outside the table has none.
    void AddCardLog(int32_t card, const QString &message);

    // True when `status`, what the library call `call` (its C name) returned for `card`, is 0;
    // otherwise logs "Error <status> from <call>." to that card.
    bool succeeded(int32_t card, uint32_t status, const char *call);
    // Calls `operation` on `card` as cardCall() does and logs its failure as succeeded() does.
    template <class... Parameters, class... Arguments>
    bool loggedCall(const char *call, uint32_t(TERVEX_CALL *operation)(int32_t, Parameters...),
                    int32_t card, Arguments &&...arguments) {
        return succeeded(
            card, cardCall(call, operation, card, std::forward<Arguments>(arguments)...), call);
    }

    const std::vector<TCardData> &records() const { return CardData; }
    // The record of `card`, or nullptr for a number outside the table.
    TCardData *record(int32_t card);
    const TCardData *record(int32_t card) const;

signals:
    // `card`'s log grew by `message` and LogBreak.
    void appended(int32_t card, const QString &message);
    // `card`'s log was set anew (the introduction); the table was set anew (reset, card -1).
    void rewritten(int32_t card);

private:
    std::vector<TCardData> CardData;
};
