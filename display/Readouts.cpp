#include "display/Readouts.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// Qt's check box interface offers the toggle action and leaves out the read-only state; an
// indicator reports its three states and nothing to do.
class IndicatorAccessible : public QAccessibleWidget {
public:
    explicit IndicatorAccessible(TIndicator *indicator)
        : QAccessibleWidget(indicator, QAccessible::CheckBox) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const Qt::CheckState shown = static_cast<const QCheckBox *>(widget())->checkState();
        state.checkable = true;
        state.checked = shown == Qt::Checked;
        state.checkStateMixed = shown == Qt::PartiallyChecked;
        state.readOnly = true;
        return state;
    }
};

// Qt names a blank label after the group box around it; a readout says only what it shows.
class ReadoutAccessible : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(TReadout *readout)
        : QAccessibleWidget(readout, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return static_cast<const QLabel *>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }
};

QAccessibleInterface *readoutAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String(TIndicator::staticMetaObject.className())) {
        return new IndicatorAccessible(static_cast<TIndicator *>(object));
    }
    if (className == QLatin1String(TReadout::staticMetaObject.className())) {
        return new ReadoutAccessible(static_cast<TReadout *>(object));
    }
    return nullptr;
}

// Before the first readout is built; Qt asks factories only for widgets it has not met yet.
void installReadoutAccessible() {
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(readoutAccessible);
        return true;
    }();
}

} // namespace

TIndicator::TIndicator(const QString &caption, QWidget *parent) : QCheckBox(parent) {
    installReadoutAccessible();
    // Set only now: announcing the caption while still a plain QCheckBox would tie Qt's own
    // interface to the widget.
    setText(caption);
    setTristate(true);
    // Drawn as enabled so that the states stay easy to read.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

TReadout::TReadout(QWidget *parent) : QLabel(parent) {
    installReadoutAccessible();
    // What it is given (a card's name among it) is shown as written, never read as markup.
    setTextFormat(Qt::PlainText);
}
