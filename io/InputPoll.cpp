/*
 * Drives the card reads from one repeating timer and hands the results on as signals. A tick reads
 * the outputs back through the mirror, then takes each reading whose flag is on. A nonzero status
 * only emits a failure and leaves the reading on, whereas an exception is logged, switches the
 * reading off and is thrown on. The timer does not run until follow() has named a card.
 */
#include "io/InputPoll.h"

#include <utility>

#include <QTimer>

#include "display/CardText.h"
#include "io/OutputMirror.h"
#include "procedures/FaultText.h"

namespace {

constexpr const char *DigitalCall = "DI_ReadAll";
constexpr const char *AnalogCall = "AI_ReadAll";
constexpr const char *EnableCall = "AI_Enable";
constexpr const char *DisableCall = "AI_Disable";

} // namespace

const char *InputPoll::switchCaption(InputReading reading) {
    return reading == InputReading::Digital ? "Read Digital Inputs" : "Read Analog Inputs";
}

InputPoll::InputPoll(CardLogs &cardLogs, OutputMirror &outputs, StepRunner stepRunner,
                     QObject *parent)
    : QObject(parent), logs(cardLogs), mirror(outputs), runner(std::move(stepRunner)),
      PollTime(new QTimer(this)) {
    PollTime->setObjectName(QStringLiteral("PollTime"));
    PollTime->setInterval(TickInterval);
    // The tick goes through the runner as the step "polling", so a fault that a read throws on
    // reaches the runner first.
    connect(PollTime, &QTimer::timeout, this,
            [this] { runner("polling", [this] { PollTimeTimer(); }); });
}

void InputPoll::follow(int32_t card) {
    polled = card;
    // Starting a running timer would restart its interval, and card changes closer together than
    // 100 ms would keep putting the tick off.
    if (!PollTime->isActive()) {
        PollTime->start();
    }
}

void InputPoll::stop() {
    // Only the ticks end: both flags stay as they are and AI_Disable is not sent.
    PollTime->stop();
}

bool InputPoll::isOn(InputReading reading) const {
    return reading == InputReading::Digital ? digitalOn : analogOn;
}

void InputPoll::switchDigital(bool on) {
    if (digitalOn == on) {
        return;
    }
    // The flag is set before the signal, so a slot that calls back with the same value returns at
    // the check above.
    digitalOn = on;
    emit switched(InputReading::Digital, on);
}

void InputPoll::switchAnalog(int32_t card, bool on) {
    if (analogOn == on) {
        return;
    }
    // Switched as asked also when the converter refuses or faults: the reads then say why.
    analogOn = on;
    emit switched(InputReading::Analog, on);
    switchConverter(card, on);
}

void InputPoll::switchConverter(int32_t card, bool on) {
    if (on) {
        logs.loggedCall(EnableCall, AI_Enable, card);
    } else {
        logs.loggedCall(DisableCall, AI_Disable, card);
    }
}

void InputPoll::PollTimeTimer() {
    // One copy serves the whole tick, so a slot that calls follow() midway does not split the tick
    // between two cards. The flags are read when their turn comes.
    const int32_t card = polled;
    mirror.readBack(card);
    if (digitalOn) {
        readDigital(card);
    }
    if (analogOn) {
        readAnalog(card);
    }
}

void InputPoll::readDigital(int32_t card) {
    try {
        uint8_t levels = 0;
        const uint32_t status = cardCall(DigitalCall, DI_ReadAll, card, &levels);
        if (status != 0) {
            emit readFailed(card, InputReading::Digital, status,
                            callErrorText(status, DigitalCall));
        } else {
            emit digitalRead(card, levels);
        }
    } catch (...) {
        // Switched off before the fault goes on, or the next tick would make the same call again.
        switchOffAfterFault(card, InputReading::Digital, DigitalCall);
        throw;
    }
}

void InputPoll::readAnalog(int32_t card) {
    try {
        AnalogReadings readings{};
        const uint32_t status = cardCall(AnalogCall, AI_ReadAll, card, readings.data());
        if (status != 0) {
            emit readFailed(card, InputReading::Analog, status, callErrorText(status, AnalogCall));
        } else {
            emit analogRead(card, readings);
        }
    } catch (...) {
        switchOffAfterFault(card, InputReading::Analog, AnalogCall);
        throw;
    }
}

// Needs the exception still being handled, as the fault's text is taken from the current one. The
// log entry and readFaulted come before switched, so listeners know the cause when the reading
// goes off.
void InputPoll::switchOffAfterFault(int32_t card, InputReading reading, const char *call) {
    // The card's log keeps why the reading stopped, after the fault's report was closed.
    const QString fault = oneLineFaultText(currentFaultText());
    logs.AddCardLog(card, QStringLiteral("Fault in ") + callName(call) + QStringLiteral(": ") +
                              fault + QStringLiteral(". \"") +
                              QLatin1String(switchCaption(reading)) +
                              QStringLiteral("\" is switched off; check it to read again."));
    emit readFaulted(card, reading, fault);
    if (reading == InputReading::Digital) {
        switchDigital(false);
        return;
    }
    // Set here rather than through switchAnalog(), which would call the converter outside the
    // runner.
    analogOn = false;
    emit switched(InputReading::Analog, false);
    // The converter goes down with the reading. Its own fault is reported after the one that
    // caused it, as the step of switching the reading off, rather than replacing it.
    runner(switchCaption(reading), [this, card] { switchConverter(card, false); });
}
