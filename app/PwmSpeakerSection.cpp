/*
 * Lays out the PWM and speaker controls from two tables and turns clicks into calls on a
 * PwmSpeaker. Each button's lambda carries its channel or tone number to a shared handler, which
 * asks for the selected card at that moment and passes both on. The slider is read when a start
 * button is clicked; moving it sends nothing by itself. No record is kept here of which channels
 * run or which tone sounds.
 */
#include "app/PwmSpeakerSection.h"

#include <array>
#include <utility>

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "display/CardNames.h"
#include "io/PwmSpeaker.h"
#include "tervex.h"

namespace {

// Where the slider stands at start.
constexpr int StartDuty = 128;

struct PwmRow {
    const char *startName;
    const char *stopName;
    const char *stopCaption; // the stop button's accessible name
};

// Row i drives PWM channel i, its start button captioned with kPwmChannelNames[i].
const auto PwmRows = std::to_array<PwmRow>({
    {"PWMButton0", "PWMStopButton0", "Stop Relay"},
    {"PWMButton1", "PWMStopButton1", "Stop FET 0"},
    {"PWMButton2", "PWMStopButton2", "Stop FET 1"},
    {"PWMButton3", "PWMStopButton3", "Stop TTL 0"},
    {"PWMButton4", "PWMStopButton4", "Stop TTL 1"},
});
// A row's index is passed on as the channel number, so a missing or extra row must stop the build:
// std::to_array takes its size from the rows listed.
static_assert(PwmRows.size() == TERVEX_PWM_CHANNEL_COUNT);

struct ToneButton {
    const char *name;
    const char *caption;
    uint32_t tone;
};

// The size is written out: a fifth row would not compile, but a removed one would leave an entry
// with null name and caption unless the 4 is lowered too.
const std::array<ToneButton, 4> ToneButtons{{
    {"SpeakerOffButton", "Off", PwmSpeaker::ToneOff},
    {"SpeakerFEFFButton", "Tone Fastest", PwmSpeaker::ToneFastest},
    {"Speaker2kButton", "Tone 2k Hz", PwmSpeaker::Tone2k},
    {"Speaker100Button", "Tone 100 Hz", PwmSpeaker::Tone100},
}};

// Qt's own cancel glyph, which the style shows where the desktop's icon theme has none. Taken
// directly: asking the style searches the icon theme on disk first, a few milliseconds of
// start-up on X11.
QIcon cancelGlyph() {
    QIcon glyph;
    for (const int size : {16, 32, 128}) {
        glyph.addFile(QStringLiteral(
                          ":/qt-project.org/styles/commonstyle/images/standardbutton-cancel-%1.png")
                          .arg(size),
                      QSize(size, size));
    }
    return glyph;
}

} // namespace

// `panel` owns this object through Qt's parent link, while `pwmSpeaker` is held by reference and
// must outlive the clicks.
PwmSpeakerSection::PwmSpeakerSection(QWidget *panel, PwmSpeaker &pwmSpeaker,
                                     std::function<int32_t()> selected)
    : QObject(panel), pwm(pwmSpeaker), selectedCard(std::move(selected)) {
    setObjectName(QStringLiteral("PwmSpeakerSection"));
    QGroupBox *pwmGroup =
        makeGroup(panel, "PWMGroup", QStringLiteral("PWM Output"), {8, 216, 168, 200});
    makeLabel(pwmGroup, "Label2", QStringLiteral("Duty Cycle"), {8, 16, 152, 16},
              Qt::AlignHCenter | Qt::AlignBottom);
    DutyCycleTrack = new QSlider(Qt::Horizontal, pwmGroup);
    DutyCycleTrack->setObjectName(QStringLiteral("DutyCycleTrack"));
    DutyCycleTrack->setAccessibleName(QStringLiteral("Duty Cycle"));
    DutyCycleTrack->setGeometry(8, 32, 152, 24);
    // Set before the value: a new QSlider ranges from 0 to 99 and would clamp 128 to 99.
    DutyCycleTrack->setRange(PwmSpeaker::MinDuty, PwmSpeaker::MaxDuty);
    DutyCycleTrack->setValue(StartDuty);
    DutyCycleTrack->setTickPosition(QSlider::TicksBelow);
    DutyCycleTrack->setTickInterval(16);
    makeLabel(pwmGroup, "Label1", QStringLiteral("Do PWM On"), {8, 56, 120, 16},
              Qt::AlignHCenter | Qt::AlignBottom);
    stops << DutyCycleTrack;

    const QIcon cancel = cancelGlyph();
    // Rows start where the label above ends (56 + 16 = 72) and are 24 high, so the fifth ends at
    // 72 + 5 * 24 = 192, inside the group's 200.
    int top = 72;
    for (uint32_t channel = 0; channel < PwmRows.size(); ++channel) {
        const PwmRow &row = PwmRows[channel];
        const char *caption = kPwmChannelNames[channel];
        QPushButton *start =
            makeButton(pwmGroup, row.startName, QString::fromLatin1(caption), {8, top, 120, 24});
        QPushButton *stop =
            makeButton(pwmGroup, row.stopName, QStringLiteral(" "), {128, top, 32, 24});
        // The caption is a blank, so the icon is all that is seen, and the accessible name tells
        // the stop buttons apart.
        stop->setIcon(cancel);
        stop->setAccessibleName(QString::fromLatin1(row.stopCaption));
        // `channel` is captured by value, since the loop variable is gone when the click comes.
        connectHandler(start, &QPushButton::clicked, this, caption,
                       [this, channel] { PWMButtonClick(channel); });
        connectHandler(stop, &QPushButton::clicked, this, row.stopCaption,
                       [this, channel] { PWMStopButtonClick(channel); });
        // Appending start before stop makes Tab go across a row before it goes down.
        stops << start << stop;
        top += 24;
    }

    QGroupBox *speakerGroup =
        makeGroup(panel, "SpeakerGroup", QStringLiteral("Speaker"), {184, 0, 152, 144});
    top = 16;
    for (const ToneButton &tone : ToneButtons) {
        QPushButton *button = makeButton(speakerGroup, tone.name, QString::fromLatin1(tone.caption),
                                         {8, top, 136, 25});
        connectHandler(button, &QPushButton::clicked, this, tone.caption,
                       [this, value = tone.tone] { SpeakerButtonClick(value); });
        stops << button;
        top += 32;
    }
}

QList<QWidget *> PwmSpeakerSection::tabStops() const {
    return stops;
}

void PwmSpeakerSection::PWMButtonClick(uint32_t channel) {
    // The slider's range is the duty byte's.
    pwm.startChannel(selectedCard(), channel, static_cast<uint8_t>(DutyCycleTrack->value()));
}

void PwmSpeakerSection::PWMStopButtonClick(uint32_t channel) {
    pwm.stopChannel(selectedCard(), channel);
}

// "Off" comes this way too, with PwmSpeaker::ToneOff as its tone, so silence needs no handler of
// its own.
void PwmSpeakerSection::SpeakerButtonClick(uint32_t tone) {
    pwm.setTone(selectedCard(), tone);
}
