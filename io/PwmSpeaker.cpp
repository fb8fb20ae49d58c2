// PWM on five outputs at the slider's duty cycle, and the speaker's four tones.
#include <array>

#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "procedures/CardCall.h"
#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "app/Tag.h"
#include "display/CardNames.h"
#include "tervex.h"

namespace {

constexpr uint8_t StopDuty = 128;
constexpr int32_t RunStart = -1;
constexpr int32_t RunStop = 0;

struct PwmRow {
    QPushButton *TMainForm::*start;
    QPushButton *TMainForm::*stop;
    const char *startName;
    const char *stopName;
    const char *caption;     // kPwmChannelNames' name of the channel
    const char *stopCaption; // the stop button's accessible name
};

// Row i drives PWM channel i.
const auto PwmRows = std::to_array<PwmRow>({
    {&TMainForm::PWMButton0, &TMainForm::PWMStopButton0, "PWMButton0", "PWMStopButton0",
     kPwmChannelNames[0], "Stop Relay"},
    {&TMainForm::PWMButton1, &TMainForm::PWMStopButton1, "PWMButton1", "PWMStopButton1",
     kPwmChannelNames[1], "Stop FET 0"},
    {&TMainForm::PWMButton2, &TMainForm::PWMStopButton2, "PWMButton2", "PWMStopButton2",
     kPwmChannelNames[2], "Stop FET 1"},
    {&TMainForm::PWMButton3, &TMainForm::PWMStopButton3, "PWMButton3", "PWMStopButton3",
     kPwmChannelNames[3], "Stop TTL 0"},
    {&TMainForm::PWMButton4, &TMainForm::PWMStopButton4, "PWMButton4", "PWMStopButton4",
     kPwmChannelNames[4], "Stop TTL 1"},
});
static_assert(PwmRows.size() == TERVEX_PWM_CHANNEL_COUNT);

struct ToneButton {
    QPushButton *TMainForm::*button;
    const char *name;
    const char *caption;
    int tone;
};

const std::array<ToneButton, 4> ToneButtons{{
    {&TMainForm::SpeakerOffButton, "SpeakerOffButton", "Off", 0},
    {&TMainForm::SpeakerFEFFButton, "SpeakerFEFFButton", "Tone Fastest", 0xFEFF},
    {&TMainForm::Speaker2kButton, "Speaker2kButton", "Tone 2k Hz", 2000},
    {&TMainForm::Speaker100Button, "Speaker100Button", "Tone 100 Hz", 100},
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

void TMainForm::buildPwmAndSpeaker() {
    PWMGroup =
        makeGroup(ControlPanel, "PWMGroup", QStringLiteral("PWM Output"), {8, 216, 168, 200});
    Label2 = makeLabel(PWMGroup, "Label2", QStringLiteral("Duty Cycle"), {8, 16, 152, 16},
                       Qt::AlignHCenter | Qt::AlignBottom);
    DutyCycleTrack = new QSlider(Qt::Horizontal, PWMGroup);
    DutyCycleTrack->setObjectName(QStringLiteral("DutyCycleTrack"));
    DutyCycleTrack->setAccessibleName(QStringLiteral("Duty Cycle"));
    DutyCycleTrack->setGeometry(8, 32, 152, 24);
    DutyCycleTrack->setRange(1, 254);
    DutyCycleTrack->setValue(128);
    DutyCycleTrack->setTickPosition(QSlider::TicksBelow);
    DutyCycleTrack->setTickInterval(16);
    Label1 = makeLabel(PWMGroup, "Label1", QStringLiteral("Do PWM On"), {8, 56, 120, 16},
                       Qt::AlignHCenter | Qt::AlignBottom);

    const QIcon cancel = cancelGlyph();
    int top = 72;
    for (int channel = 0; channel < static_cast<int>(PwmRows.size()); ++channel) {
        const PwmRow &row = PwmRows[static_cast<size_t>(channel)];
        const QString caption = QString::fromLatin1(row.caption);
        QPushButton *start = makeButton(PWMGroup, row.startName, caption, {8, top, 120, 24});
        QPushButton *stop =
            makeButton(PWMGroup, row.stopName, QStringLiteral(" "), {128, top, 32, 24});
        stop->setIcon(cancel);
        stop->setAccessibleName(QString::fromLatin1(row.stopCaption));
        setTag(start, channel);
        setTag(stop, channel);
        connectHandler(start, &QPushButton::clicked, this, row.caption,
                       [this, start] { PWMButtonClick(start); });
        connectHandler(stop, &QPushButton::clicked, this, row.stopCaption,
                       [this, stop] { PWMStopButtonClick(stop); });
        this->*row.start = start;
        this->*row.stop = stop;
        top += 24;
    }

    SpeakerGroup =
        makeGroup(ControlPanel, "SpeakerGroup", QStringLiteral("Speaker"), {184, 0, 152, 144});
    top = 16;
    for (const ToneButton &tone : ToneButtons) {
        QPushButton *button = makeButton(SpeakerGroup, tone.name, QString::fromLatin1(tone.caption),
                                         {8, top, 136, 25});
        setTag(button, tone.tone);
        connectHandler(button, &QPushButton::clicked, this, tone.caption,
                       [this, button] { SpeakerButtonClick(button); });
        this->*tone.button = button;
        top += 32;
    }
}

void TMainForm::PWMButtonClick(QObject *Sender) {
    const int32_t card = selectedCard();
    const auto duty = static_cast<uint8_t>(DutyCycleTrack->value());
    callSucceeded(card,
                  cardCall("DO_SetPWM", DO_SetPWM, card, static_cast<uint32_t>(tagOf(Sender)), duty,
                           RunStart),
                  "DOSetPWM");
}

void TMainForm::PWMStopButtonClick(QObject *Sender) {
    const int32_t card = selectedCard();
    callSucceeded(card,
                  cardCall("DO_SetPWM", DO_SetPWM, card, static_cast<uint32_t>(tagOf(Sender)),
                           StopDuty, RunStop),
                  "DOSetPWM");
}

void TMainForm::SpeakerButtonClick(QObject *Sender) {
    const int32_t card = selectedCard();
    callSucceeded(
        card,
        cardCall("Speaker_SetFreq", Speaker_SetFreq, card, static_cast<uint32_t>(tagOf(Sender))),
        "SpeakerSetFreq");
}
