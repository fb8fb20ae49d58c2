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
    : QObject(panel), outputs_(mirror), card_(std::move(selectedCard)),
      creating_(std::move(formCreating)) {
    doGroup_ = makeGroup(panel, "DOGroup", QStringLiteral("Digital Out"), {344, 0, 152, 104});
    int top = 16;
    for (const OutputName &output : kOutputNames) {
        // Each box is named by its output's bit: DOCheck0 is "TTL Out 0", DOCheck4 "TTL Out 1".
        const QByteArray name = "DOCheck" + QByteArray::number(output.bit);
        QCheckBox *box = makeCheck(doGroup_, name.constData(), QString::fromLatin1(output.caption),
                                   {8, top, 137, 17});
        box->setChecked(true);
        // clicked, not toggled: the mouse and the keyboard write, the readback does not.
        connectHandler(box, &QCheckBox::clicked, this, output.caption,
                       [this] { DOWriteButtonClick(); });
        boxes_.at(static_cast<size_t>(output.bit)) = box;
        top += 16;
    }
    doWriteButton_ =
        makeButton(doGroup_, "DOWriteButton", QStringLiteral("Write DO"), {88, 72, 56, 25});
    doWriteButton_->hide();
    connectHandler(doWriteButton_, &QPushButton::clicked, this, "Write DO",
                   [this] { DOWriteButtonClick(); });

    connect(&outputs_, &OutputMirror::outputsRead, this,
            [this](int32_t, uint32_t levels) { showOutputs(levels); });
    connect(&outputs_, &OutputMirror::readbackFailed, this,
            [this](int32_t, uint32_t status, const QString &text) { showUnknown(status, text); });
}

QList<QWidget *> OutputsSection::tabStops() const {
    QList<QWidget *> stops;
    for (const OutputName &output : kOutputNames) {
        stops.append(boxes_.at(static_cast<size_t>(output.bit)));
    }
    return stops;
}

uint32_t OutputsSection::boxesValue() const {
    uint32_t value = 0;
    for (size_t bit = 0; bit < boxes_.size(); ++bit) {
        // An unknown box writes no level nobody chose.
        if (boxes_[bit]->checkState() == Qt::Checked) {
            value |= 1u << bit;
        }
    }
    return value;
}

void OutputsSection::DOWriteButtonClick() {
    if (creating_()) {
        return;
    }
    outputs_.write(card_(), boxesValue());
}

void OutputsSection::showOutputs(uint32_t levels) {
    if (unknownShown_) {
        unknownShown_ = false;
        doGroup_->setEnabled(true);
        setErrorDetail(doGroup_, QString());
    }
    for (size_t bit = 0; bit < boxes_.size(); ++bit) {
        QCheckBox *box = boxes_[bit];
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
    for (QCheckBox *box : boxes_) {
        box->setCheckState(Qt::PartiallyChecked);
    }
    doGroup_->setEnabled(false);
    setErrorDetail(doGroup_, errorDetail(text, status));
    unknownShown_ = true;
}
