// A group box whose frame line runs through the middle of its caption, so that child
// controls at fixed coordinates from the box's top sit where they are meant to, and a
// control placed on the frame line at top 0 covers the caption.
#pragma once

#include <QGroupBox>

class TGroupBox : public QGroupBox {
    Q_OBJECT

public:
    TGroupBox(const QString &title, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
};
