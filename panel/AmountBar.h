// A bar that shows an amount from 0 to its maximum, and nothing else: its words stand beside it.
// Drawn as two plain rectangles, and repainted only when the part it fills changes; where
// QProgressBar would ask its style for its geometry and repaint itself at once on every new
// value. Assistive tools hear it as a progress bar with its value, name and description.
#pragma once

#include <QWidget>

class AmountBar : public QWidget {
    Q_OBJECT

public:
    AmountBar(const QString &name, int maximum, QWidget *parent);

    int value() const { return shown_; }
    int maximum() const { return most_; }
    // Both are held within 0 and the maximum.
    void setMaximum(int maximum);
    void setValue(int value);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The width of the filled part inside the border, in pixels.
    int filledWidth() const;

    int most_;
    int shown_ = 0;
};
