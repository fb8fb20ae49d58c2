// Input polling: ten times a second the outputs of the card being polled are read back and, as
// switched on, its digital inputs and its analog readings. A read that raises a fault switches
// its reading off, says so in the card's log, and lets the fault go on.
#pragma once

#include <array>
#include <cstdint>

#include <QMetaType>
#include <QObject>
#include <QString>

#include "procedures/CardLogs.h"
#include "procedures/StepRunner.h"
#include "tervex.h"

class OutputMirror;
class QTimer;

// The two readings a poll tick may take besides the readback.
enum class InputReading { Digital, Analog };

// Readings 0 to 5 of AI_ReadAll.
using AnalogReadings = std::array<double, TERVEX_ANALOG_COUNT>;

class InputPoll : public QObject {
    Q_OBJECT

public:
    // Milliseconds between ticks.
    static constexpr int TickInterval = 100;

    // What the user switches a reading on and off by; a reading switched off after a fault
    // tells the card's log by it.
    static const char *switchCaption(InputReading reading);

    // `outputs` is read back at every tick.
    InputPoll(CardLogs &cardLogs, OutputMirror &outputs, StepRunner stepRunner,
              QObject *parent = nullptr);

    // Polls `card` from the next tick on, and starts the ticks where they do not run: the first
    // card change starts them for the rest of the run.
    void follow(int32_t card);
    // Ends the ticks for good, as the program closes.
    void stop();
    int32_t card() const { return polled; }

    // Switches the reading of the digital inputs on or off.
    void switchDigital(bool on);
    // Switches the analog reading on or off and powers `card`'s converter up or down with it
    // (AI_Enable, AI_Disable); a refusal is logged to the card and leaves the reading switched
    // as asked. Nothing happens when the reading is already so.
    void switchAnalog(int32_t card, bool on);
    bool isOn(InputReading reading) const;

    // One tick on the card being polled: the readback, then the digital inputs, then the
    // analog readings, each if switched on. A fault of the readback ends the tick; a fault of
    // a reading switches it off first (for the analog reading, AI_Disable is sent), then ends
    // the tick.
    void PollTimeTimer();

signals:
    // The input levels, bit n for input n; bits 6 and 7 are no inputs.
    void digitalRead(int32_t card, uint8_t levels);
    void analogRead(int32_t card, const AnalogReadings &readings);
    // The read returned `status`, worded as `text`: nothing of what it left is a reading.
    void readFailed(int32_t card, InputReading reading, uint32_t status, const QString &text);
    // The read raised `fault` (its text on one line); the reading is switched off next.
    void readFaulted(int32_t card, InputReading reading, const QString &fault);
    // The reading was switched on or off, by switchDigital()/switchAnalog() or after a fault.
    void switched(InputReading reading, bool on);

private:
    void readDigital(int32_t card);
    void readAnalog(int32_t card);
    // After a fault of `reading`'s read, inside its catch block.
    void switchOffAfterFault(int32_t card, InputReading reading, const char *call);
    // Powers the converter as `on` says, a refusal logged.
    void switchConverter(int32_t card, bool on);

    CardLogs &logs;
    OutputMirror &mirror;
    StepRunner runner;
    QTimer *PollTime;
    int32_t polled = NoCard;
    bool digitalOn = false;
    bool analogOn = false;
};

Q_DECLARE_METATYPE(InputReading)
Q_DECLARE_METATYPE(AnalogReadings)
