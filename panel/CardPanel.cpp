#include "panel/CardPanel.h"

#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "channel_protocol.h"
#include "display/CardNames.h"
#include "display/CardText.h"
#include "display/Readouts.h"
#include "panel/AmountBar.h"
#include "panel/HandleSlider.h"
#include "panel/PaintedGroupBox.h"
#include "panel/ReadingNames.h"
#include "panel/ReadingsPlot.h"

namespace {

// A slider drives the card temperature or one reading.
struct SliderRole {
    const char *key;
    const char *caption;
    const char *unit;
    double low;
    double high;
    int analogIndex; // the reading it follows in the state, -1 for the card temperature
};

SliderRole readingSlider(std::size_t index) {
    const Reading &reading = kReadingList[index];
    return {reading.key,  kAnalogLines[index].name, kAnalogLines[index].unit, reading.low,
            reading.high, static_cast<int>(index)};
}

const std::array<SliderRole, 5> kSliders = {
    SliderRole{sensedKey(tervex_sim::SensedTemperature), "Temperature", "\u00B0C",
               tervex_sim::kCelsiusLow, tervex_sim::kCelsiusHigh, -1},
    readingSlider(2),
    readingSlider(3),
    readingSlider(1),
    readingSlider(5),
};

// While a person drives the card, state replies already on their way do not undo it.
constexpr qint64 kDrivenSettleMs = 500;

QString sliderText(double value, const SliderRole &role) {
    return valueText(value) + QString::fromUtf8(role.unit);
}

QString ledStyle(const QString &colour) {
    static const QHash<QString, QString> fill = {
        {QLatin1String(tervex::kLedGreen), QStringLiteral("#2e9d3a")},
        {QLatin1String(tervex::kLedCyan), QStringLiteral("#19c3d6")},
        {QLatin1String(tervex::kLedAmber), QStringLiteral("#f0a020")},
        {QLatin1String(tervex::kLedRed), QStringLiteral("#d8322a")}};
    return QStringLiteral(
               "QLabel { background: %1; color: black; border-radius: 4px; padding: 1px; }")
        .arg(fill.value(colour, QStringLiteral("#808080")));
}

// What a screen reader hears with a bar; told to it only when it changes.
void describe(AmountBar *bar, const QString &words) {
    if (bar->accessibleDescription() != words) {
        bar->setAccessibleDescription(words);
    }
}

// The height of one line of a readout's text.
int lineHeight(const TReadout *readout) {
    return readout->fontMetrics().height() + 2 * readout->frameWidth();
}

// A readout beside a bar or slider, as wide as the widest text it shows and one line high: of a
// fixed size, so that a new text repaints it and lays out nothing.
void fitWidest(TReadout *readout, const QString &widest) {
    readout->setFixedSize(readout->fontMetrics().horizontalAdvance(widest) + 4,
                          lineHeight(readout));
}

// The place of a readout whose text changes at nearly every reply and takes the width its row
// gives it: the readout fills this place, which has no layout, so that a new text repaints the
// readout alone instead of laying out the whole window again.
class SteadyPlace : public QWidget {
public:
    SteadyPlace(TReadout *readout, QWidget *parent) : QWidget(parent), shown_(readout) {
        readout->setParent(this);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(lineHeight(readout));
    }

protected:
    void resizeEvent(QResizeEvent * /*event*/) override { shown_->setGeometry(rect()); }

private:
    TReadout *shown_;
};

TIndicator *indicator(QWidget *parent, const QString &caption) {
    auto *shown = new TIndicator(caption, parent);
    shown->setAccessibleName(caption);
    return shown;
}

QString requestText(const VirtualCardState &state) {
    return state.pendingAction
               ? QStringLiteral("Event request: ") + restartActionText(*state.pendingAction) +
                     QStringLiteral(" pending")
               : QStringLiteral("Event request: none");
}

QString completedText(const VirtualCardState &state) {
    const auto count = state.completedCount;
    if (count == 0 || state.completedActions.empty()) {
        return QStringLiteral("Completed: none");
    }
    const QString last = restartActionText(state.completedActions.back());
    return count == 1 ? QStringLiteral("Completed: ") + last
                      : QStringLiteral("Completed %1 times, last: %2").arg(count).arg(last);
}

} // namespace

CardPanel::CardPanel(int card, QWidget *parent) : QWidget(parent), number_(card) {
    setObjectName(QStringLiteral("CardPanel%1").arg(card));
    flashHold_.setSingleShot(true);
    flashHold_.setTimerType(Qt::PreciseTimer);
    connect(&flashHold_, &QTimer::timeout, this, &CardPanel::endFlashHoldIfDue);
    QElapsedTimer monotonic;
    monotonic.start();
    holdClock_ = [monotonic] {
        return monotonic.elapsed();
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    // Room beyond what the panel needs goes to the plot.
    layout->addWidget(buildShown(), 1);
    layout->addWidget(buildDriven());
    chainTabOrder();
    // Readings change with every state: the width a text needs does not move the widgets around
    // it (readouts share their rows evenly, a value beside a bar or slider has a fixed size, a
    // reading its own steady place), so that a change repaints the readout alone, over a copy
    // of its group box's picture. A readout takes its line before its first text, so that the
    // panel is as high from the start as once it shows a card.
    const int oneLine = [this] {
        TReadout probe(this);
        probe.setText(QStringLiteral("X"));
        return probe.sizeHint().height();
    }();
    for (TReadout *readout : findChildren<TReadout *>()) {
        if (readout->minimumWidth() != readout->maximumWidth()) {
            readout->setSizePolicy(QSizePolicy::Ignored, readout->sizePolicy().verticalPolicy());
        }
        // One of a fixed size keeps it: a text of a fixed-size readout lays out nothing.
        if (readout->minimumSize() != readout->maximumSize()) {
            readout->setMinimumHeight(std::max(readout->minimumHeight(), oneLine));
        }
    }
}

QWidget *CardPanel::buildShown() {
    auto *shown = new PaintedGroupBox(QStringLiteral("The card shows"), this);
    auto *column = new QVBoxLayout(shown);
    column->setSpacing(2);
    column->setContentsMargins(6, 4, 6, 4);
    const auto row = [column](std::initializer_list<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        for (QWidget *widget : widgets) {
            line->addWidget(widget, 1);
        }
        column->addLayout(line);
        return line;
    };
    name = new TReadout(shown);
    column->addWidget(name);
    led = new TReadout(shown);
    led->setAlignment(Qt::AlignCenter);
    watchdog = new TReadout(shown);
    row({led, watchdog});
    timeLeft = new AmountBar(QStringLiteral("Time left"), 1, shown);
    timeLeftText = new TReadout(shown);
    fitWidest(timeLeftText, QStringLiteral("000.0 s left"));
    row({timeLeft})->addWidget(timeLeftText);
    timing = new TReadout(shown);
    column->addWidget(timing);
    reset = new TReadout(shown);
    irq = indicator(shown, QStringLiteral("\"IRQ\" Generated"));
    row({reset, irq});
    request = new TReadout(shown);
    request->setWordWrap(true);
    completed = new TReadout(shown);
    completed->setWordWrap(true);
    column->addWidget(request);
    column->addWidget(completed);

    auto *outputBox = new PaintedGroupBox(QStringLiteral("Digital Out"), shown);
    auto *outputGrid = new QGridLayout(outputBox);
    outputGrid->setContentsMargins(6, 2, 6, 2);
    outputGrid->setVerticalSpacing(0);
    // Down the first column, then the second: the window's list read in columns.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i] = indicator(outputBox, QString::fromLatin1(kOutputNames[i].caption));
        outputGrid->addWidget(outputs[i], static_cast<int>(i % 3), static_cast<int>(i / 3));
    }
    column->addWidget(outputBox);

    auto *pwmBox = new PaintedGroupBox(QStringLiteral("PWM Output"), shown);
    auto *pwmGrid = new QGridLayout(pwmBox);
    pwmGrid->setContentsMargins(6, 2, 6, 2);
    pwmGrid->setVerticalSpacing(1);
    for (std::size_t i = 0; i < pwm.size(); ++i) {
        const QString channel = QString::fromLatin1(kPwmChannelNames[i]);
        auto *caption = new QLabel(channel, pwmBox);
        pwm[i] = new AmountBar(QStringLiteral("PWM ") + channel, 255, pwmBox);
        pwmText[i] = new TReadout(pwmBox);
        fitWidest(pwmText[i], QStringLiteral("duty 255, stopped"));

        caption->setBuddy(pwm[i]);
        const int line = static_cast<int>(i);
        pwmGrid->addWidget(caption, line, 0);
        pwmGrid->addWidget(pwm[i], line, 1);
        pwmGrid->addWidget(pwmText[i], line, 2);
    }
    pwmGrid->setColumnStretch(1, 1);
    column->addWidget(pwmBox);

    speaker = new TReadout(shown);
    converter = new TReadout(shown);
    row({speaker, converter});

    auto *plotCaption = new QLabel(QStringLiteral("Plot"), shown);
    plotted = new QComboBox(shown);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        plotted->addItem(QString::fromUtf8(kAnalogLines[i].name) + QStringLiteral(" (") +
                         QString::fromUtf8(kAnalogLines[i].unit).trimmed() + QLatin1Char(')'));
    }
    plotted->setAccessibleName(QStringLiteral("Plot"));
    plotCaption->setBuddy(plotted);
    auto *plotRow = new QHBoxLayout;
    plotRow->addWidget(plotCaption);
    plotRow->addWidget(plotted, 1);
    column->addLayout(plotRow);
    plot = new ReadingsPlot(shown);
    connect(plotted, &QComboBox::currentIndexChanged, this,
            [this](int index) { plot->setReading(static_cast<std::size_t>(index)); });
    column->addWidget(plot, 1);
    for (std::size_t i = 0; i < readings.size(); ++i) {
        readings[i] = new TReadout(shown);
        // In its line's colour; a style sheet would also give it another font than the panel's.
        QPalette colour = readings[i]->palette();
        colour.setColor(QPalette::WindowText, kReadingList[i].colour);
        readings[i]->setPalette(colour);
        column->addWidget(new SteadyPlace(readings[i], shown));
    }
    return shown;
}

QWidget *CardPanel::buildDriven() {
    auto *driven = new PaintedGroupBox(QStringLiteral("Drive the card"), this);
    auto *grid = new QGridLayout(driven);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    // The inputs in two columns, down the first and then the second; the fan below them.
    const std::size_t inputRows = (inputs.size() + 1) / 2;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        inputs[i] = new QCheckBox(QString::fromLatin1(kInputNames[i]), driven);
        inputs[i]->setAccessibleName(inputs[i]->text());
        connect(inputs[i], &QCheckBox::toggled, this, &CardPanel::sendInputs);
        grid->addWidget(inputs[i], static_cast<int>(i % inputRows),
                        static_cast<int>(i / inputRows) * 2, 1, 2);
    }
    fan = new QCheckBox(QStringLiteral("Fan Good"), driven);
    fan->setAccessibleName(fan->text());
    connect(fan, &QCheckBox::toggled, this, [this](bool good) {
        drive({{QString::fromLatin1(sensedKey(tervex_sim::SensedFan)), good}});
    });
    const auto fanRow = static_cast<int>(inputRows);
    grid->addWidget(fan, fanRow, 0, 1, 2);
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        const SliderRole &role = kSliders[i];
        auto *caption = new QLabel(QString::fromUtf8(role.caption), driven);
        sliders[i] = new HandleSlider(Qt::Horizontal, driven);
        sliders[i]->setAccessibleName(caption->text());
        const auto low = static_cast<int>(role.low);
        const auto high = static_cast<int>(role.high);
        sliders[i]->setRange(low, high);
        sliders[i]->setPageStep(std::max(1, (high - low) / 20));
        caption->setBuddy(sliders[i]);
        sliderValues[i] = new TReadout(driven);
        fitWidest(sliderValues[i], QStringLiteral("-00000.0 mV"));
        sliderValues[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(sliders[i], &QSlider::valueChanged, this, [this, i](int value) {
            sliderValues[i]->setText(sliderText(value, kSliders[i]));
            drive({{QString::fromLatin1(kSliders[i].key), value}});
        });
        const int line = fanRow + 1 + static_cast<int>(i);
        grid->addWidget(caption, line, 0);
        grid->addWidget(sliders[i], line, 1, 1, 2);
        grid->addWidget(sliderValues[i], line, 3);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    return driven;
}

void CardPanel::chainTabOrder() {
    std::vector<QWidget *> order = {plotted};
    order.insert(order.end(), inputs.begin(), inputs.end());
    order.push_back(fan);
    order.insert(order.end(), sliders.begin(), sliders.end());
    for (std::size_t i = 1; i < order.size(); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }
}

void CardPanel::drive(const QJsonObject &set) {
    lastDriven_.start();
    emit changed(number_, set);
}

void CardPanel::sendInputs() {
    int byte = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        byte |= inputs[i]->isChecked() ? 1 << i : 0;
    }
    drive({{QString::fromLatin1(sensedKey(tervex_sim::SensedInputs)), byte}});
}

void CardPanel::showLed(const QString &colour) {
    if (colour == shownLed_) {
        return;
    }
    shownLed_ = colour;
    led->setText(QStringLiteral("LED: ") + colour);
    led->setStyleSheet(ledStyle(colour));
    emit ledShown(led->text());
}

void CardPanel::showLedEvent(const QString &colour) {
    if (colour == QLatin1String(tervex::kLedCyan)) {
        // A pet: the hold runs from here, whatever the state replies say meanwhile.
        showLed(colour);
        heldBack_.clear();
        holdEndsMs_ = holdClock_() + kFlashHoldMs;
        flashHold_.start(kFlashHoldMs);
        return;
    }
    showStateLed(colour);
}

void CardPanel::showStateLed(const QString &colour) {
    if (flashHold_.isActive()) {
        // The reply that still says cyan is the same flash: it neither ends nor lengthens it.
        if (colour != QLatin1String(tervex::kLedCyan)) {
            heldBack_ = colour;
        }
        return;
    }
    showLed(colour);
}

void CardPanel::endFlashHoldIfDue() {
    const qint64 left = holdEndsMs_ - holdClock_();
    if (left > 0) {
        flashHold_.start(static_cast<int>(left));
        return;
    }
    flashHold_.stop();
    if (!heldBack_.isEmpty()) {
        showLed(heldBack_);
        heldBack_.clear();
    }
}

void CardPanel::showState(const VirtualCardState &state, double seconds) {
    showStateLed(state.led);
    plot->add(seconds, state.analog);
    if (isVisible()) {
        unseen_.reset();
        showCardState(state);
    } else {
        unseen_ = state;
    }
}

void CardPanel::showEvent(QShowEvent *event) {
    if (unseen_) {
        showCardState(*unseen_);
        unseen_.reset();
    }
    QWidget::showEvent(event);
}

void CardPanel::showCardState(const VirtualCardState &state) {
    name->setText(state.name);
    watchdog->setText(QStringLiteral("Watchdog: ") + state.watchdog);
    // Only a running count has a time left; an idle or barked watchdog shows none.
    const bool counting = state.watchdog == QLatin1String(tervex::kWatchdogRunning) ||
                          state.watchdog == QLatin1String(tervex::kWatchdogGrowling);
    const int periodMs = std::max(state.periodMs, 1);
    const double leftMs = std::min(state.timeLeft * 1000.0, static_cast<double>(periodMs));
    timeLeft->setMaximum(periodMs);
    timeLeft->setValue(counting ? static_cast<int>(std::lround(leftMs)) : 0);
    timeLeftText->setText(counting ? valueText(state.timeLeft) + QStringLiteral(" s left")
                                   : QStringLiteral("-"));
    describe(timeLeft, timeLeftText->text());
    timing->setText(QStringLiteral("Period %1 ms, reset %2 s")
                        .arg(state.periodMs)
                        .arg(valueText(state.resetDuration)));
    reset->setText(state.resetHeld ? QStringLiteral("Reset: held")
                                   : QStringLiteral("Reset: released"));
    request->setText(requestText(state));
    completed->setText(completedText(state));
    irq->setChecked(state.irq);

    for (std::size_t i = 0; i < outputs.size(); ++i) {
        outputs[i]->setChecked((state.outputs >> kOutputNames[i].bit) & 1);
    }
    for (std::size_t i = 0; i < pwm.size(); ++i) {
        const PwmChannelState &channel = state.pwm[i];
        pwm[i]->setValue(channel.duty);
        pwmText[i]->setText(
            QStringLiteral("duty %1, ").arg(channel.duty) +
            (channel.running ? QStringLiteral("running") : QStringLiteral("stopped")));
        // A screen reader hears the run state with the bar, as the eye sees it beside it.
        describe(pwm[i], pwmText[i]->text());
    }
    speaker->setText(state.tone == 0 ? QStringLiteral("Speaker: off")
                                     : QStringLiteral("Speaker: tone %1").arg(state.tone));
    converter->setText(state.adcEnabled ? QStringLiteral("Analog converter: on")
                                        : QStringLiteral("Analog converter: off"));

    for (std::size_t i = 0; i < readings.size(); ++i) {
        QString text = analogReadingText(i, state.analog[i]);
        if (kAnalogLines[i].offset != 0.0) {
            text += QStringLiteral(" (raw %1 mV)").arg(valueText(state.analog[i]));
        }
        readings[i]->setText(text);
    }

    if (!lastDriven_.isValid() || lastDriven_.elapsed() >= kDrivenSettleMs) {
        showDrivenState(state);
    }
}

void CardPanel::showDrivenState(const VirtualCardState &state) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const QSignalBlocker quiet(inputs[i]);
        inputs[i]->setChecked((state.inputs >> i) & 1);
    }
    const QSignalBlocker quietFan(fan);
    fan->setChecked(state.fan);
    for (std::size_t i = 0; i < sliders.size(); ++i) {
        if (sliders[i]->isSliderDown()) {
            continue;
        }
        const double value = kSliders[i].analogIndex < 0
                                 ? state.temperature
                                 : state.analog[static_cast<std::size_t>(kSliders[i].analogIndex)];
        const QSignalBlocker quiet(sliders[i]);
        sliders[i]->setValue(static_cast<int>(std::lround(value)));
        sliderValues[i]->setText(sliderText(value, kSliders[i]));
    }
}
