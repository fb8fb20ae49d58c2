// "Digital Out": five boxes mirror the card's outputs; a change the user makes to a box writes
// all five, the readback only sets the boxes, and a readback that fails shows them unknown.
#include <array>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>

#include "procedures/CardCall.h"
#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "app/Tag.h"
#include "display/CardNames.h"
#include "display/CardText.h"
#include "tervex.h"

namespace {

struct OutputBox {
    QCheckBox *TMainForm::*box;
    const char *name;
    OutputName part; // its caption, and its bit as the box's tag
};

// In the order the boxes stand in the group, kOutputNames' order.
const auto OutputBoxes = std::to_array<OutputBox>({
    {&TMainForm::DOCheck0, "DOCheck0", kOutputNames[0]},
    {&TMainForm::DOCheck4, "DOCheck4", kOutputNames[1]},
    {&TMainForm::DOCheck3, "DOCheck3", kOutputNames[2]},
    {&TMainForm::DOCheck1, "DOCheck1", kOutputNames[3]},
    {&TMainForm::DOCheck2, "DOCheck2", kOutputNames[4]},
});
static_assert(OutputBoxes.size() == TERVEX_OUTPUT_COUNT);

} // namespace

void TMainForm::buildDigitalOutputs() {
    DOGroup = makeGroup(ControlPanel, "DOGroup", QStringLiteral("Digital Out"), {344, 0, 152, 104});
    int top = 16;
    for (const OutputBox &output : OutputBoxes) {
        QCheckBox *box = makeCheck(DOGroup, output.name, QString::fromLatin1(output.part.caption),
                                   {8, top, 137, 17});
        setTag(box, output.part.bit);
        box->setChecked(true);
        // clicked, not toggled: the mouse and the keyboard write, the readback does not.
        connectHandler(box, &QCheckBox::clicked, this, output.part.caption,
                       [this, box] { DOWriteButtonClick(box); });
        this->*output.box = box;
        top += 16;
    }
    DOWriteButton =
        makeButton(DOGroup, "DOWriteButton", QStringLiteral("Write DO"), {88, 72, 56, 25});
    DOWriteButton->hide();
    connectHandler(DOWriteButton, &QPushButton::clicked, this, "Write DO",
                   [this] { DOWriteButtonClick(DOWriteButton); });
}

uint32_t TMainForm::outputBoxesValue() const {
    uint32_t value = 0;
    for (const OutputBox &output : OutputBoxes) {
        if ((this->*output.box)->isChecked()) {
            value |= 1u << output.part.bit;
        }
    }
    return value;
}

void TMainForm::DOWriteButtonClick(QObject * /*Sender*/) {
    if (FormCreating) {
        return;
    }
    const int32_t card = selectedCard();
    callSucceeded(card, cardCall("DO_WriteAll", DO_WriteAll, card, outputBoxesValue()),
                  "DOWriteAll");
}

void TMainForm::ReadbackDO() {
    const int32_t card = selectedCard();
    uint32_t cell = 0;
    const uint32_t status = cardCall("DO_ReadbackAll", DO_ReadbackAll, card, &cell);
    if (status != 0) {
        // The boxes no longer show the card's outputs, and a click would write four outputs
        // nobody chose: they are grayed until a readback succeeds. The card's log says why,
        // once for each failure in a row rather than at every tick.
        const QString text = callErrorText(status, "DOReadbackAll");
        // Nor do they go on showing the outputs of the card shown before: each is unknown.
        for (const OutputBox &output : OutputBoxes) {
            (this->*output.box)->setCheckState(Qt::PartiallyChecked);
        }
        DOGroup->setEnabled(false);
        setErrorDetail(DOGroup, errorDetail(text, status));
        if (status != failedReadback.status || card != failedReadback.card) {
            failedReadback = {card, status};
            AddCardLog(card, text);
        }
        return;
    }
    failedReadback = {};
    DOGroup->setEnabled(true);
    setErrorDetail(DOGroup, QString());
    const uint32_t levels = cell & 0xFFu;
    for (QCheckBox *box : {DOCheck0, DOCheck1, DOCheck2, DOCheck3, DOCheck4}) {
        // setCheckState repaints the box even when its state stays: set only what changed.
        const Qt::CheckState state =
            ((levels >> tagOf(box)) & 1u) != 0 ? Qt::Checked : Qt::Unchecked;
        if (box->checkState() != state) {
            box->setCheckState(state);
        }
        // The unknown state took the box into three states; a click only switches an output.
        box->setTristate(false);
    }
}
