#include "app/OutputsSection.h"

#include <utility>

#include <QByteArray>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "app/Controls.h"
#include "app/HandlerGuard.h"
#include "display/CardNames.h"
#include "display/CardText.h"
#include "io/OutputMirror.h"

OutputsSection::OutputsSection(QWidget *panel, OutputMirror &mirror,
                               std::function<int32_t()> selectedCard,
                               std::function<bool()> formCreating)
    : QObject(panel), outputs(mirror), card(std::move(selectedCard)),
      creating(std::move(formCreating)) {
    DOGroup = makeGroup(panel, "DOGroup", QStringLiteral("Digital Out"), {344, 0, 152, 104});
    int top = 16;
    for (const OutputName &output : kOutputNames) {
        // Each box is named by its output's bit: DOCheck0 is "TTL Out 0", DOCheck4 "TTL Out 1".
        const QByteArray name = "DOCheck" + QByteArray::number(output.bit);
        QCheckBox *box = makeCheck(DOGroup, name.constData(), QString::fromLatin1(output.caption),
                                   {8, top, 137, 17});
        box->setChecked(true);
        // clicked, not toggled: the mouse and the keyboard write, the readback does not.
        connectHandler(box, &QCheckBox::clicked, this, output.caption,
                       [this] { DOWriteButtonClick(); });
        boxes.at(static_cast<size_t>(output.bit)) = box;
        top += 16;
    }
    DOWriteButton =
        makeButton(DOGroup, "DOWriteButton", QStringLiteral("Write DO"), {88, 72, 56, 25});
    DOWriteButton->hide();
    connectHandler(DOWriteButton, &QPushButton::clicked, this, "Write DO",
                   [this] { DOWriteButtonClick(); });

    connect(&outputs, &OutputMirror::outputsRead, this,
            [this](int32_t, uint32_t levels) { showOutputs(levels); });
    connect(&outputs, &OutputMirror::readbackFailed, this,
            [this](int32_t, uint32_t status, const QString &text) { showUnknown(status, text); });
}

QList<QWidget *> OutputsSection::tabStops() const {
    QList<QWidget *> stops;
    for (const OutputName &output : kOutputNames) {
        stops.append(boxes.at(static_cast<size_t>(output.bit)));
    }
    return stops;
}

uint32_t OutputsSection::boxesValue() const {
    uint32_t value = 0;
    for (size_t bit = 0; bit < boxes.size(); ++bit) {
        // An unknown box writes no level nobody chose.
        if (boxes[bit]->checkState() == Qt::Checked) {
            value |= 1u << bit;
        }
    }
    return value;
}

void OutputsSection::DOWriteButtonClick() {
    if (creating()) {
        return;
    }
    outputs.write(card(), boxesValue());
}

void OutputsSection::showOutputs(uint32_t levels) {
    if (unknownShown) {
        unknownShown = false;
        DOGroup->setEnabled(true);
        setErrorDetail(DOGroup, QString());
    }
    for (size_t bit = 0; bit < boxes.size(); ++bit) {
        QCheckBox *box = boxes[bit];
        // setCheckState repaints the box even when its state stays: set only what changed.
        const Qt::CheckState state = ((levels >> bit) & 1u) != 0 ? Qt::Checked : Qt::Unchecked;
        if (box->checkState() != state) {
            box->setCheckState(state);
        }
        // The unknown state took the box into three states; a click only switches an output.
        box->setTristate(false);
    }
}

void OutputsSection::showUnknown(uint32_t status, const QString &text) {
    // The boxes no longer show the card's outputs, and a click would write four outputs nobody
    // chose: they are grayed until a readback succeeds. Nor do they go on showing the outputs
    // of the card shown before: each is unknown.
    for (QCheckBox *box : boxes) {
        box->setCheckState(Qt::PartiallyChecked);
    }
    DOGroup->setEnabled(false);
    setErrorDetail(DOGroup, errorDetail(text, status));
    unknownShown = true;
}
