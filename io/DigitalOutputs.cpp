// "Digital Out": five boxes mirror the card's outputs; any change of a box writes all five.
#include <array>

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QPushButton>

#include "app/CardNames.h"
#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "app/MainUnit.h"
#include "app/Tag.h"
#include "tervex.h"

namespace {

struct OutputBox {
    QCheckBox *TMainForm::*box;
    const char *name;
    OutputName part; // its caption, and its bit as the box's tag
};

// In the order the boxes stand in the group, kOutputNames' order.
const std::array<OutputBox, 5> OutputBoxes{{
    {&TMainForm::DOCheck0, "DOCheck0", kOutputNames[0]},
    {&TMainForm::DOCheck4, "DOCheck4", kOutputNames[1]},
    {&TMainForm::DOCheck3, "DOCheck3", kOutputNames[2]},
    {&TMainForm::DOCheck1, "DOCheck1", kOutputNames[3]},
    {&TMainForm::DOCheck2, "DOCheck2", kOutputNames[4]},
}};

} // namespace

void TMainForm::buildDigitalOutputs() {
    DOGroup = makeGroup(ControlPanel, "DOGroup", QStringLiteral("Digital Out"), {344, 0, 152, 104});
    int top = 16;
    for (const OutputBox &output : OutputBoxes) {
        QCheckBox *box = makeCheck(DOGroup, output.name, QString::fromLatin1(output.part.caption),
                                   {8, top, 137, 17});
        setTag(box, output.part.bit);
        box->setChecked(true);
        // toggled, not clicked: a change made by the readback writes the outputs too.
        connectHandler(box, &QCheckBox::toggled, this, output.part.caption,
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
    DO_WriteAll(selectedCard(), outputBoxesValue());
}

void TMainForm::ReadbackDO() {
    // A readback that writes nothing leaves the boxes, and so the outputs, as they are.
    uint32_t cell = outputBoxesValue();
    DO_ReadbackAll(selectedCard(), &cell);
    const uint32_t levels = cell & 0xFFu;
    // Read once, then set in tag order: the last write that a change causes equals `levels`.
    for (QCheckBox *box : {DOCheck0, DOCheck1, DOCheck2, DOCheck3, DOCheck4}) {
        box->setChecked(((levels >> tagOf(box)) & 1u) != 0);
    }
}
