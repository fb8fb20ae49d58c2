// A group box that draws its frame and title into a picture once per size, title, font,
// palette and style, and from then on copies it. It paints every pixel of itself (over the
// window's background, or over the picture of the painted group box around it), so that a
// widget inside that repaints (a bar, a slider, a readout with a new text) costs a copy of that
// small area: not the frame and title drawn again, nor the tab widget and window behind them.
// For plain group boxes: neither checkable nor flat.
#pragma once

#include <QGroupBox>
#include <QPixmap>

class PaintedGroupBox : public QGroupBox {
    Q_OBJECT

public:
    PaintedGroupBox(const QString &title, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override; // in a painted group box, what lies beneath moved
    void changeEvent(QEvent *event) override;

private:
    // The picture, drawn first when there is none or the title has changed.
    const QPixmap &picture();
    // Drops this picture and those of the painted group boxes inside, which copy from it.
    void forget();

    QPixmap drawn_;
    QString drawnTitle_;
};
