// "Digital Out": five boxes that mirror the card's outputs. A change the user makes to a box
// writes all five; a readback only sets the boxes, and one that fails shows them unknown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include <QList>
#include <QObject>
#include <QString>

#include "tervex.h"

class OutputMirror;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QWidget;

class OutputsSection : public QObject {
    Q_OBJECT

public:
    // Builds the group in `panel`. The boxes show what `mirror` reads back; a click writes to
    // `selectedCard()`'s outputs, unless `formCreating()`.
    OutputsSection(QWidget *panel, OutputMirror &mirror, std::function<int32_t()> selectedCard,
                   std::function<bool()> formCreating);

    // The boxes as they stand, top to bottom.
    QList<QWidget *> tabStops() const;

private:
    // Shared by the five boxes and the hidden button.
    void DOWriteButtonClick();
    // The output value the boxes stand for: bit n set where output n's box is checked.
    uint32_t boxesValue() const;
    void showOutputs(uint32_t levels);
    void showUnknown(uint32_t status, const QString &text);

    OutputMirror &outputs;
    std::function<int32_t()> card;
    std::function<bool()> creating;
    QGroupBox *DOGroup = nullptr;
    std::array<QCheckBox *, TERVEX_OUTPUT_COUNT> boxes{}; // box of output n at n
    QPushButton *DOWriteButton = nullptr;
    bool unknownShown = false; // the boxes show a failed readback
};
