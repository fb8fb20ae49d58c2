#include "io/OutputMirror.h"

#include "display/CardText.h"
#include "tervex.h"

namespace {

constexpr const char *kWriteCall = "DO_WriteAll";
constexpr const char *kReadbackCall = "DO_ReadbackAll";

} // namespace

OutputMirror::OutputMirror(CardLogs &cardLogs, QObject *parent)
    : QObject(parent), logs_(cardLogs) {}

bool OutputMirror::write(int32_t card, uint32_t value) {
    const uint32_t status = cardCall(kWriteCall, DO_WriteAll, card, value);
    if (!logs_.succeeded(card, status, kWriteCall)) {
        emit writeFailed(card, value, status);
        return false;
    }
    emit written(card, value);
    return true;
}

void OutputMirror::readBack(int32_t card) {
    uint32_t cell = 0;
    const uint32_t status = cardCall(kReadbackCall, DO_ReadbackAll, card, &cell);
    if (status != 0) {
        // Whoever shows the outputs no longer knows them. The card's log says why once for each
        // failure in a row rather than at every tick.
        const QString text = callErrorText(status, kReadbackCall);
        emit readbackFailed(card, status, text);
        if (status != failedReadback_.status || card != failedReadback_.card) {
            failedReadback_ = {card, status};
            logs_.AddCardLog(card, text);
        }
        return;
    }
    failedReadback_ = {};
    // The low byte of the cell holds the levels.
    emit outputsRead(card, cell & 0xFFu);
}
