/*
 * Creates controls at fixed positions. Each builder constructs one control with its parent, which
 * then owns it, and passes it through place() for its name, geometry and accessible name. The two
 * helpers at the end work on controls that already exist: one shortens a caption to the room a
 * button has, the other attaches an error text.
 */
#include "app/Controls.h"

#include "app/GroupBox.h"
#include "display/Readouts.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace {

// Returns the type it was given, so that a builder can go on to set the alignment of a label
// without a cast.
template <class Control>
Control *place(Control *control, const char *name, const QString &caption, const QRect &at) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(at);
    control->setAccessibleName(caption);
    return control;
}

} // namespace

QGroupBox *makeGroup(QWidget *parent, const char *name, const QString &caption, const QRect &at) {
    return place(new TGroupBox(caption, parent), name, caption, at);
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption,
                        const QRect &at) {
    return place(new QPushButton(caption, parent), name, caption, at);
}

QCheckBox *makeCheck(QWidget *parent, const char *name, const QString &caption, const QRect &at) {
    return place(new QCheckBox(caption, parent), name, caption, at);
}

QCheckBox *makeIndicator(QWidget *parent, const char *name, const QString &caption,
                         const QRect &at) {
    return place(new TIndicator(caption, parent), name, caption, at);
}

QRadioButton *makeRadio(QWidget *parent, const char *name, const QString &caption,
                        const QRect &at) {
    return place(new QRadioButton(caption, parent), name, caption, at);
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption, const QRect &at,
                  Qt::Alignment alignment) {
    auto *label = place(new QLabel(caption, parent), name, caption, at);
    label->setAlignment(alignment);
    return label;
}

QLabel *makeReadout(QWidget *parent, const char *name, const QRect &at, Qt::Alignment alignment) {
    // The accessible name stays empty on purpose: Qt then announces a label by its text, which is
    // the current reading.
    auto *label = place(new TReadout(parent), name, QString(), at);
    label->setAlignment(alignment);
    return label;
}

QString fittedCaption(const QAbstractButton *button, const QString &caption) {
    QStyleOptionButton option;
    // Takes the button's present size, font and state, so the result holds only until one of them
    // changes. With room for 80 pixels, a caption 95 wide is cut until it fits the 80 together
    // with its ellipsis.
    option.initFrom(button);
    option.text = caption;
    const int room =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    return button->fontMetrics().elidedText(caption, Qt::ElideRight, room);
}

void setErrorDetail(QWidget *control, const QString &detail) {
    control->setToolTip(detail);
    control->setAccessibleDescription(detail);
}
