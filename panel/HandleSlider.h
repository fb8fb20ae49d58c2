// A slider that follows a value which changes more finely than its handle moves: it repaints
// when the handle moves a pixel or its look changes otherwise, not for every new value under the
// same pixel. Its value, the value a screen reader hears and the steps of its keys are the
// value set.
#pragma once

#include <QRect>
#include <QSlider>

class HandleSlider : public QSlider {
    Q_OBJECT

public:
    HandleSlider(Qt::Orientation orientation, QWidget *parent);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect handle() const;
    QRect paintedHandle_; // where the last repaint drew the handle
};
