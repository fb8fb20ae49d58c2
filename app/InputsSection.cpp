/*
 * Builds the two input groups and keeps their lines in step with the input poll. A click on a
 * switch blanks the group's lines and passes the new state to the poll; the poll's signals then
 * write levels, analog values or an error into those lines. When the poll changes a switch itself,
 * its signal sets the check box, and the change runs the click handler as well. No reading is kept
 * here beyond the labels' text.
 */
#include "app/InputsSection.h"

#include <utility>

#include <QByteArray>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>

#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "display/CardNames.h"
#include "display/CardText.h"

namespace {

// The analog readings' lines, readings 0 to 5.
constexpr std::array<const char *, TERVEX_ANALOG_COUNT> AnalogLineNames{
    "InternalTempLabel", "RHLabel", "ADCLabel0", "ADCLabel1", "ADCLabel2", "ADCLabel3"};
static_assert(AnalogLineNames.size() == kAnalogLines.size());

// A reading's group: its lines at left 8 from top 24, each `lineHeight` high, and its switch on
// the group's frame line, covering the group's caption.
struct GroupShape {
    const char *group;
    const char *caption;
    QRect at;
    int lineHeight;
    const char *box;
    int boxWidth;
};

constexpr GroupShape DigitalShape{"DIGroup", "Digital Inputs", {344, 112, 152, 136},
                                  17,        "DICheck",        113};
constexpr GroupShape AnalogShape{"AIGroup", "Analog Inputs", {344, 256, 152, 128},
                                 16,        "ADCCheck",      120};

// Builds `shape`'s group in `panel` with a line for each of `names`, then its switch.
template <std::size_t Count, class Name>
QGroupBox *buildGroup(QWidget *panel, const GroupShape &shape, InputReading reading,
                      std::array<QLabel *, Count> &lines, Name &&nameOf, QCheckBox *&box) {
    QGroupBox *group = makeGroup(panel, shape.group, QString::fromLatin1(shape.caption), shape.at);
    int top = 24;
    for (std::size_t line = 0; line < Count; ++line) {
        lines[line] = makeReadout(group, QByteArray(nameOf(line)).constData(),
                                  {8, top, 136, shape.lineHeight});
        // Six lines start at 24, 40 and so on to 104, so the last digital line ends at 121 of the
        // group's 136 pixels. Digital lines are 17 high and overlap by one pixel.
        top += 16;
    }
    box = makeCheck(group, shape.box, QString::fromLatin1(InputPoll::switchCaption(reading)),
                    {8, 0, shape.boxWidth, 17});
    // Without a background of its own the switch would let the caption and frame line beneath it
    // show through.
    box->setAutoFillBackground(true);
    return group;
}

void clearLines(std::span<QLabel *const> lines) {
    for (QLabel *line : lines) {
        line->clear();
    }
    // showFailedReading() puts the detail on the first line alone, so no other needs resetting.
    // `lines` must not be empty.
    setErrorDetail(lines.front(), QString());
}

// A reading that failed shows the error in its first line and the others blank, rather than
// what the call left.
void showFailedReading(std::span<QLabel *const> lines, uint32_t status, const QString &text) {
    for (QLabel *line : lines) {
        line->clear();
    }
    lines.front()->setText(text);
    // The whole text where a long status does not fit the line, and what it means.
    setErrorDetail(lines.front(), errorDetail(text, status));
}

// After a reading that worked: the tip of an earlier failure goes.
void clearFailureTip(QLabel *first) {
    // Runs after each good reading, so the detail is touched only when a failure left one.
    if (!first->toolTip().isEmpty()) {
        setErrorDetail(first, QString());
    }
}

} // namespace

InputsSection::InputsSection(QWidget *panel, InputPoll &poll, std::function<int32_t()> selectedCard)
    : QObject(panel), inputs(poll), card(std::move(selectedCard)) {
    DIGroup = buildGroup(
        panel, DigitalShape, InputReading::Digital, digitalLines,
        [](std::size_t line) { return "DILabel" + QByteArray::number(static_cast<int>(line)); },
        DICheck);
    // The connection keeps the caption's pointer as the handler's name, so that text must live as
    // long as the connection.
    connectHandler(DICheck, &QCheckBox::toggled, this,
                   InputPoll::switchCaption(InputReading::Digital), [this] { DICheckClick(); });
    AIGroup = buildGroup(
        panel, AnalogShape, InputReading::Analog, analogLines,
        [](std::size_t line) { return QByteArray(AnalogLineNames.at(line)); }, ADCCheck);
    connectHandler(ADCCheck, &QCheckBox::toggled, this,
                   InputPoll::switchCaption(InputReading::Analog), [this] { ADCCheckClick(); });

    for (std::size_t bit = 0; bit < levelLines.size(); ++bit) {
        const QString name = QString::fromLatin1(kInputNames.at(bit)) + QStringLiteral(": ");
        levelLines.at(bit) = {name + LevelText(0), name + LevelText(1)};
    }

    // The card number in the poll's signals is dropped: the lines show whatever arrives, so a card
    // change has to blank them through clearReadings().
    connect(&inputs, &InputPoll::digitalRead, this,
            [this](int32_t, uint8_t levels) { showLevels(levels); });
    connect(&inputs, &InputPoll::analogRead, this,
            [this](int32_t, const AnalogReadings &readings) { showReadings(readings); });
    connect(&inputs, &InputPoll::readFailed, this,
            [this](int32_t, InputReading reading, uint32_t status, const QString &text) {
                showFailure(reading, status, text);
            });
    connect(&inputs, &InputPoll::switched, this, &InputsSection::showSwitched);
}

QList<QWidget *> InputsSection::tabStops() const {
    return {DICheck, ADCCheck};
}

QString InputsSection::LevelText(unsigned bit) {
    return bit != 0 ? QStringLiteral("HIGH") : QStringLiteral("low");
}

QCheckBox *InputsSection::switchOf(InputReading reading) const {
    return reading == InputReading::Digital ? DICheck : ADCCheck;
}

std::span<QLabel *const> InputsSection::linesOf(InputReading reading) const {
    if (reading == InputReading::Digital) {
        return digitalLines;
    }
    return analogLines;
}

void InputsSection::clearReadings() {
    clearLines(digitalLines);
    clearLines(analogLines);
}

// Blanks the lines before switching, so that anything the poll signals from within the call stays
// on show.
void InputsSection::DICheckClick() {
    clearLines(digitalLines);
    inputs.switchDigital(DICheck->isChecked());
}

void InputsSection::ADCCheckClick() {
    clearLines(analogLines);
    // The card is asked for at each click, since the selection can change after construction.
    inputs.switchAnalog(card(), ADCCheck->isChecked());
}

void InputsSection::showLevels(uint8_t levels) {
    for (std::size_t bit = 0; bit < digitalLines.size(); ++bit) {
        // Bit n is input n: with levels 0x05, inputs 0 and 2 take their HIGH text and input 1 its
        // low text.
        digitalLines[bit]->setText(levelLines[bit][(levels >> bit) & 1u]);
    }
    clearFailureTip(digitalLines.front());
}

void InputsSection::showReadings(const AnalogReadings &readings) {
    for (std::size_t index = 0; index < analogLines.size(); ++index) {
        analogLines[index]->setText(analogReadingText(index, readings[index]));
    }
    clearFailureTip(analogLines.front());
}

void InputsSection::showFailure(InputReading reading, uint32_t status, const QString &text) {
    showFailedReading(linesOf(reading), status, text);
}

// setChecked() emits toggled only when the state differs. The click handler then hands the poll
// the state it already has and wipes the lines, so a failure text shown before this call is lost.
void InputsSection::showSwitched(InputReading reading, bool on) {
    // Its change handler clears the lines; the poll is already switched.
    switchOf(reading)->setChecked(on);
}
