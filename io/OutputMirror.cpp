#include "io/OutputMirror.h"

#include "display/CardText.h"
#include "tervex.h"

namespace {

constexpr const char *WriteCall = "DO_WriteAll";
constexpr const char *ReadbackCall = "DO_ReadbackAll";

} // namespace

OutputMirror::OutputMirror(CardLogs &cardLogs, QObject *parent) : QObject(parent), logs(cardLogs) {}

bool OutputMirror::write(int32_t card, uint32_t value) {
    const uint32_t status = cardCall(WriteCall, DO_WriteAll, card, value);
    if (!logs.succeeded(card, status, WriteCall)) {
        emit writeFailed(card, value, status);
        return false;
    }
    emit written(card, value);
    return true;
}

void OutputMirror::readBack(int32_t card) {
    uint32_t cell = 0;
    const uint32_t status = cardCall(ReadbackCall, DO_ReadbackAll, card, &cell);
    if (status != 0) {
        // Whoever shows the outputs no longer knows them. The card's log says why once for each
        // failure in a row rather than at every tick.
        const QString text = callErrorText(status, ReadbackCall);
        emit readbackFailed(card, status, text);
        if (status != failedReadback.status || card != failedReadback.card) {
            failedReadback = {card, status};
            logs.AddCardLog(card, text);
        }
        return;
    }
    failedReadback = {};
    // The low byte of the cell holds the levels.
    emit outputsRead(card, cell & 0xFFu);
}
