#include "io/InputPoll.h"

#include <utility>

#include <QTimer>

#include "display/CardText.h"
#include "io/OutputMirror.h"
#include "procedures/FaultText.h"

namespace {

constexpr const char *kDigitalCall = "DI_ReadAll";
constexpr const char *kAnalogCall = "AI_ReadAll";
constexpr const char *kEnableCall = "AI_Enable";
constexpr const char *kDisableCall = "AI_Disable";

} // namespace

const char *InputPoll::switchCaption(InputReading reading) {
    return reading == InputReading::Digital ? "Read Digital Inputs" : "Read Analog Inputs";
}

InputPoll::InputPoll(CardLogs &cardLogs, OutputMirror &outputs, StepRunner stepRunner,
                     QObject *parent)
    : QObject(parent), logs_(cardLogs), mirror_(outputs), runner_(std::move(stepRunner)),
      pollTime_(new QTimer(this)) {
    pollTime_->setObjectName(QStringLiteral("PollTime"));
    pollTime_->setInterval(kTickInterval);
    connect(pollTime_, &QTimer::timeout, this,
            [this] { runner_("polling", [this] { PollTimeTimer(); }); });
}

void InputPoll::follow(int32_t card) {
    polled_ = card;
    if (!pollTime_->isActive()) {
        pollTime_->start();
    }
}

void InputPoll::stop() {
    pollTime_->stop();
}

bool InputPoll::isOn(InputReading reading) const {
    return reading == InputReading::Digital ? digitalOn_ : analogOn_;
}

void InputPoll::switchDigital(bool on) {
    if (digitalOn_ == on) {
        return;
    }
    digitalOn_ = on;
    emit switched(InputReading::Digital, on);
}

void InputPoll::switchAnalog(int32_t card, bool on) {
    if (analogOn_ == on) {
        return;
    }
    // Switched as asked also when the converter refuses or faults: the reads then say why.
    analogOn_ = on;
    emit switched(InputReading::Analog, on);
    switchConverter(card, on);
}

void InputPoll::switchConverter(int32_t card, bool on) {
    if (on) {
        logs_.loggedCall(kEnableCall, AI_Enable, card);
    } else {
        logs_.loggedCall(kDisableCall, AI_Disable, card);
    }
}

void InputPoll::PollTimeTimer() {
    const int32_t card = polled_;
    mirror_.readBack(card);
    if (digitalOn_) {
        readDigital(card);
    }
    if (analogOn_) {
        readAnalog(card);
    }
}

void InputPoll::readDigital(int32_t card) {
    try {
        uint8_t levels = 0;
        const uint32_t status = cardCall(kDigitalCall, DI_ReadAll, card, &levels);
        if (status != 0) {
            emit readFailed(card, InputReading::Digital, status,
                            callErrorText(status, kDigitalCall));
        } else {
            emit digitalRead(card, levels);
        }
    } catch (...) {
        switchOffAfterFault(card, InputReading::Digital, kDigitalCall);
        throw;
    }
}

void InputPoll::readAnalog(int32_t card) {
    try {
        AnalogReadings readings{};
        const uint32_t status = cardCall(kAnalogCall, AI_ReadAll, card, readings.data());
        if (status != 0) {
            emit readFailed(card, InputReading::Analog, status, callErrorText(status, kAnalogCall));
        } else {
            emit analogRead(card, readings);
        }
    } catch (...) {
        switchOffAfterFault(card, InputReading::Analog, kAnalogCall);
        throw;
    }
}

void InputPoll::switchOffAfterFault(int32_t card, InputReading reading, const char *call) {
    // The card's log keeps why the reading stopped, after the fault's report was closed.
    const QString fault = oneLineFaultText(currentFaultText());
    logs_.AddCardLog(card, QStringLiteral("Fault in ") + callName(call) + QStringLiteral(": ") +
                               fault + QStringLiteral(". \"") +
                               QLatin1String(switchCaption(reading)) +
                               QStringLiteral("\" is switched off; check it to read again."));
    emit readFaulted(card, reading, fault);
    if (reading == InputReading::Digital) {
        switchDigital(false);
        return;
    }
    analogOn_ = false;
    emit switched(InputReading::Analog, false);
    // The converter goes down with the reading. Its own fault is reported after the one that
    // caused it, as the step of switching the reading off, rather than replacing it.
    runner_(switchCaption(reading), [this, card] { switchConverter(card, false); });
}
