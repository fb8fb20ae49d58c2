// The card's five digital outputs as the program knows them: written all at once from one value,
// read back at every card change and poll tick. A readback that fails leaves the outputs unknown
// and is logged to the card once for each failure in a row.
#pragma once

#include <cstdint>

#include <QObject>
#include <QString>

#include "procedures/CardLogs.h"

class OutputMirror : public QObject {
    Q_OBJECT

public:
    explicit OutputMirror(CardLogs &cardLogs, QObject *parent = nullptr);

    // Writes `value` (bit n is output n) to all five outputs of `card`; a failure is logged to
    // the card. True when the card took it.
    bool write(int32_t card, uint32_t value);

    // Reads back `card`'s outputs. A failure is logged once until a readback succeeds, or
    // another card or another status fails.
    void readBack(int32_t card);

signals:
    void written(int32_t card, uint32_t value);
    void writeFailed(int32_t card, uint32_t value, uint32_t status);
    // The outputs' levels, bit n for output n; only bits 0 to 4 are outputs.
    void outputsRead(int32_t card, uint32_t levels);
    // The outputs are unknown: the readback returned `status`, worded as `text`.
    void readbackFailed(int32_t card, uint32_t status, const QString &text);

private:
    CardLogs &logs;
    // The failure logged last, until a readback succeeds; status 0 after a success.
    struct FailedReadback {
        int32_t card = NoCard;
        uint32_t status = 0;
    };
    FailedReadback failedReadback;
};
