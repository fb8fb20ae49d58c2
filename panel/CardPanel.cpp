#include "panel/CardPanel.h"

#include <cmath>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "app/Readouts.h"
#include "panel/ReadingNames.h"
#include "panel/ReadingsPlot.h"

namespace {

// Output bits and PWM channels as the card names them.
const char *const kOutputNames[] = {"TTL Out 0", "FET Out 0", "FET Out 1", "Relay Out 0",
                                    "TTL Out 1"};
const char *const kPwmNames[] = {"Relay", "FET 0", "FET 1", "TTL 0", "TTL 1"};
const char *const kInputNames[] = {"Isolated In 0", "Isolated In 1", "Isolated In 2",
                                   "Isolated In 3", "TTL In 0",      "TTL In 1"};

// A slider drives the card temperature or one reading.
struct SliderRole {
    Reading reading;
    int analogIndex; // the reading it follows in the state, -1 for the card temperature
};
const SliderRole kSliders[] = {
    {{"temperature", "Temperature", "°C", -55, 125, {}}, -1},
    {kReadingList[2], 2},
    {kReadingList[3], 3},
    {kReadingList[1], 1},
    {kReadingList[5], 5},
};

// While a person drives the card, state replies already on their way do not undo it.
constexpr qint64 kDrivenSettleMs = 500;

QString valueText(double value, const char *unit) {
    return QString::number(value, 'f', std::abs(value) >= 100 ? 0 : 1) + QLatin1Char(' ') +
           QString::fromUtf8(unit);
}

QString ledStyle(const QString &colour) {
    static const QHash<QString, QString> fill = {
        {QStringLiteral("green"), QStringLiteral("#2e9d3a")},
        {QStringLiteral("cyan"), QStringLiteral("#19c3d6")},
        {QStringLiteral("amber"), QStringLiteral("#f0a020")},
        {QStringLiteral("red"), QStringLiteral("#d8322a")}};
    return QStringLiteral(
               "QLabel { background: %1; color: black; border-radius: 6px; padding: 4px; }")
        .arg(fill.value(colour, QStringLiteral("#808080")));
}

QProgressBar *bar(QWidget *parent, const QString &name, int maximum) {
    auto *progress = new QProgressBar(parent);
    progress->setAccessibleName(name);
    progress->setRange(0, maximum);
    progress->setTextVisible(true);
    return progress;
}

TIndicator *indicator(QWidget *parent, const QString &caption) {
    auto *shown = new TIndicator(caption, parent);
    shown->setAccessibleName(caption);
    return shown;
}

} // namespace

CardPanel::CardPanel(int card, QWidget *parent) : QWidget(parent), number(card) {
    setObjectName(QStringLiteral("CardPanel%1").arg(card));
    flashHold.setSingleShot(true);
    flashHold.setInterval(kFlashHoldMs);
    connect(&flashHold, &QTimer::timeout, this, [this] {
        if (!heldBack.isEmpty()) {
            showLed(heldBack);
            heldBack.clear();
        }
    });
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(buildShown(), 3);
    layout->addWidget(buildDriven(), 2);
    chainTabOrder();
}

QWidget *CardPanel::buildShown() {
    auto *shown = new QGroupBox(QStringLiteral("The card shows"), this);
    auto *grid = new QGridLayout(shown);
    led = new TReadout(shown);
    led->setMinimumWidth(120);
    led->setAlignment(Qt::AlignCenter);
    watchdog = new TReadout(shown);
    timeLeft = bar(shown, QStringLiteral("Time left"), 1);
    timing = new TReadout(shown);
    reset = new TReadout(shown);
    request = new TReadout(shown);
    irq = indicator(shown, QStringLiteral("IRQ Generated"));
    grid->addWidget(led, 0, 0);
    grid->addWidget(watchdog, 0, 1);
    grid->addWidget(timeLeft, 1, 0, 1, 2);
    grid->addWidget(timing, 2, 0, 1, 2);
    grid->addWidget(reset, 3, 0);
    grid->addWidget(irq, 3, 1);
    grid->addWidget(request, 4, 0, 1, 2);

    auto *outputBox = new QGroupBox(QStringLiteral("Outputs"), shown);
    auto *outputLayout = new QVBoxLayout(outputBox);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i] = indicator(outputBox, QString::fromUtf8(kOutputNames[i]));
        outputLayout->addWidget(outputs[i]);
    }
    auto *pwmBox = new QGroupBox(QStringLiteral("PWM duty"), shown);
    auto *pwmLayout = new QVBoxLayout(pwmBox);
    for (std::size_t i = 0; i < pwm.size(); ++i) {
        pwm[i] = bar(pwmBox, QStringLiteral("PWM ") + QString::fromUtf8(kPwmNames[i]), 255);
        pwmLayout->addWidget(pwm[i]);
    }
    grid->addWidget(outputBox, 5, 0);
    grid->addWidget(pwmBox, 5, 1);
    speaker = new TReadout(shown);
    converter = new TReadout(shown);
    grid->addWidget(speaker, 6, 0);
    grid->addWidget(converter, 6, 1);

    plot = new ReadingsPlot(shown);
    grid->addWidget(plot, 7, 0, 1, 2);
    auto *legend = new QGridLayout;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        readings[i] = new TReadout(shown);
        readings[i]->setStyleSheet(
            QStringLiteral("QLabel { color: %1; }").arg(kReadingList[i].colour.name()));
        legend->addWidget(readings[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    grid->addLayout(legend, 8, 0, 1, 2);
    return shown;
}

QWidget *CardPanel::buildDriven() {
    auto *driven = new QGroupBox(QStringLiteral("Drive the card"), this);
    auto *layout = new QVBoxLayout(driven);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputs[i] = new QCheckBox(QString::fromUtf8(kInputNames[i]), driven);
        inputs[i]->setAccessibleName(inputs[i]->text());
        connect(inputs[i], &QCheckBox::toggled, this, &CardPanel::sendInputs);
        layout->addWidget(inputs[i]);
    }
    fan = new QCheckBox(QStringLiteral("Fan Good"), driven);
    fan->setAccessibleName(fan->text());
    connect(fan, &QCheckBox::toggled, this, [this](bool good) {
        drive({{QStringLiteral("fan"), good}});
    });
    layout->addWidget(fan);
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const SliderRole &role = kSliders[i];
        auto *caption = new QLabel(QString::fromUtf8(role.reading.caption), driven);
        sliders[i] = new QSlider(Qt::Horizontal, driven);
        sliders[i]->setAccessibleName(caption->text());
        const auto low = static_cast<int>(role.reading.low);
        const auto high = static_cast<int>(role.reading.high);
        sliders[i]->setRange(low, high);
        sliders[i]->setPageStep(std::max(1, (high - low) / 20));
        caption->setBuddy(sliders[i]);
        sliderValues[i] = new TReadout(driven);
        sliderValues[i]->setMinimumWidth(72);
        sliderValues[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(sliders[i], &QSlider::valueChanged, this, [this, i](int value) {
            sliderValues[i]->setText(valueText(value, kSliders[i].reading.unit));
            drive({{QString::fromLatin1(kSliders[i].reading.key), value}});
        });
        auto *row = new QHBoxLayout;
        row->addWidget(sliders[i], 1);
        row->addWidget(sliderValues[i]);
        layout->addWidget(caption);
        layout->addLayout(row);
    }
    layout->addStretch(1);
    return driven;
}

void CardPanel::chainTabOrder() {
    QWidget *previous = inputs[0];
    for (QWidget *next : {static_cast<QWidget *>(inputs[1]), static_cast<QWidget *>(inputs[2]),
                          static_cast<QWidget *>(inputs[3]), static_cast<QWidget *>(inputs[4]),
                          static_cast<QWidget *>(inputs[5]), static_cast<QWidget *>(fan)}) {
        setTabOrder(previous, next);
        previous = next;
    }
    for (QSlider *slider : sliders) {
        setTabOrder(previous, slider);
        previous = slider;
    }
}

void CardPanel::drive(const QJsonObject &set) {
    lastDriven.start();
    emit changed(number, set);
}

void CardPanel::sendInputs() {
    int byte = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        byte |= inputs[i]->isChecked() ? 1 << i : 0;
    }
    drive({{QStringLiteral("inputs"), byte}});
}

void CardPanel::showLed(const QString &colour) {
    if (colour == shownLed) {
        return;
    }
    shownLed = colour;
    led->setText(QStringLiteral("LED: ") + colour);
    led->setStyleSheet(ledStyle(colour));
    emit ledShown(led->text());
}

void CardPanel::showLedEvent(const QString &colour) {
    if (flashHold.isActive() && colour != QStringLiteral("cyan")) {
        heldBack = colour;
        return;
    }
    showLed(colour);
    if (colour == QStringLiteral("cyan")) {
        heldBack.clear();
        flashHold.start();
    }
}

void CardPanel::showState(const QJsonObject &state, double seconds) {
    showLedEvent(state.value(QStringLiteral("led")).toString());
    const QString dog = state.value(QStringLiteral("watchdog")).toString();
    watchdog->setText(QStringLiteral("Watchdog: ") + dog);
    const int periodMs = state.value(QStringLiteral("period_ms")).toInt();
    const double left = state.value(QStringLiteral("time_left")).toDouble();
    timeLeft->setRange(0, std::max(periodMs, 1));
    timeLeft->setValue(static_cast<int>(std::lround(left * 1000.0)));
    timeLeft->setFormat(QStringLiteral("%1 s left").arg(left, 0, 'f', 1));
    timing->setText(QStringLiteral("Period %1 ms, reset %2 s")
                        .arg(periodMs)
                        .arg(state.value(QStringLiteral("reset_duration")).toDouble(), 0, 'f', 1));
    reset->setText(state.value(QStringLiteral("reset_held")).toBool()
                       ? QStringLiteral("Reset: held")
                       : QStringLiteral("Reset: released"));
    const QJsonValue pending = state.value(QStringLiteral("pending_action"));
    QStringList completed;
    for (const QJsonValue action : state.value(QStringLiteral("completed_actions")).toArray()) {
        completed << QString::number(action.toInt());
    }
    request->setText(
        (pending.isNull()
             ? QStringLiteral("Event request: none")
             : QStringLiteral("Event request: action %1 pending").arg(pending.toInt())) +
        (completed.isEmpty()
             ? QString()
             : QStringLiteral(", completed %1").arg(completed.join(QStringLiteral(", ")))));
    irq->setChecked(state.value(QStringLiteral("irq")).toBool());

    const int outputByte = state.value(QStringLiteral("outputs")).toInt();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->setChecked((outputByte >> i) & 1);
    }
    const QJsonArray channels = state.value(QStringLiteral("pwm")).toArray();
    for (std::size_t i = 0; i < pwm.size(); ++i) {
        const QJsonObject channel = channels.at(static_cast<qsizetype>(i)).toObject();
        const int duty = channel.value(QStringLiteral("duty")).toInt();
        pwm[i]->setValue(duty);
        pwm[i]->setFormat(
            QString::fromUtf8(kPwmNames[i]) + QStringLiteral(": duty %1, ").arg(duty) +
            (channel.value(QStringLiteral("running")).toBool() ? QStringLiteral("running")
                                                               : QStringLiteral("stopped")));
    }
    const int tone = state.value(QStringLiteral("tone")).toInt();
    speaker->setText(tone == 0 ? QStringLiteral("Speaker: off")
                               : QStringLiteral("Speaker: tone %1").arg(tone));
    converter->setText(state.value(QStringLiteral("adc_enabled")).toBool()
                           ? QStringLiteral("Analog converter: on")
                           : QStringLiteral("Analog converter: off"));

    const QJsonArray analog = state.value(QStringLiteral("analog")).toArray();
    ReadingsPlot::Sample sample{};
    for (std::size_t i = 0; i < readings.size(); ++i) {
        sample[i] = analog.at(static_cast<qsizetype>(i)).toDouble();
        readings[i]->setText(QString::fromUtf8(kReadingList[i].caption) + QStringLiteral(": ") +
                             valueText(sample[i], kReadingList[i].unit));
    }
    plot->add(seconds, sample);

    if (lastDriven.isValid() && lastDriven.elapsed() < kDrivenSettleMs) {
        return;
    }
    const int inputByte = state.value(QStringLiteral("inputs")).toInt();
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const QSignalBlocker quiet(inputs[i]);
        inputs[i]->setChecked((inputByte >> i) & 1);
    }
    const QSignalBlocker quietFan(fan);
    fan->setChecked(state.value(QStringLiteral("fan")).toBool());
    const double temperature = state.value(QStringLiteral("temperature")).toDouble();
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        if (sliders[i]->isSliderDown()) {
            continue;
        }
        const double value = kSliders[i].analogIndex < 0
                                 ? temperature
                                 : sample[static_cast<std::size_t>(kSliders[i].analogIndex)];
        const QSignalBlocker quiet(sliders[i]);
        sliders[i]->setValue(static_cast<int>(std::lround(value)));
        sliderValues[i]->setText(valueText(value, kSliders[i].reading.unit));
    }
}
