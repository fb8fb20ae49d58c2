// Builders for controls at fixed coordinates: each gets its name (objectName), caption and
// accessible name in one call.
#pragma once

#include <QRect>
#include <QString>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &caption, const QRect &at);
QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption, const QRect &at);
QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption, const QRect &at);
// A read-only tri-state check box that shows a state set by the program.
QCheckBox *makeIndicator(QWidget *parent, const char *name, const QString &caption,
                         const QRect &at);
QRadioButton *makeRadio(QWidget *parent, const char *name, const QString &caption, const QRect &at);
// A fixed-size label; `alignment` places its text.
QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, const QRect &at,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A label, blank at first, that shows a reading and is announced by it.
QLabel *makeReadout(QWidget *parent, const char *name, const QRect &at,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// `caption` as `button` can show it whole, or cut at the end with an ellipsis where it is wider
// than the room the style leaves for it.
QString fittedCaption(const QAbstractButton *button, const QString &caption);
// Shows `detail` (an error text and what it means) as `control`'s tooltip and accessible
// description; an empty detail removes both.
void setErrorDetail(QWidget *control, const QString &detail);
