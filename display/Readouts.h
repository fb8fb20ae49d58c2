// Controls that only show what the program has read, announced to assistive tools by what
// they show: a read-only tri-state check box, and a label named by its current text.
#pragma once

#include <QCheckBox>
#include <QLabel>

// Shows a state set by the program; takes neither mouse nor focus.
class TIndicator : public QCheckBox {
    Q_OBJECT

public:
    TIndicator(const QString &caption, QWidget *parent);
};

// Shows a reading as plain text; blank until the first one.
class TReadout : public QLabel {
    Q_OBJECT

public:
    explicit TReadout(QWidget *parent);
};
