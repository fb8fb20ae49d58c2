/*
 * Builds a dialog that lists faults and copies them as text. showEntries() fills the heading and
 * the list with shortened texts and keeps the entries themselves, from which copiedText() writes
 * the fuller report once Copy is clicked. placeBeside() fits the dialog to the screen of the given
 * window. Closing by the user ends in closedByUser(), which the fault report answers by forgetting
 * its entries.
 */
#include "app/FaultReportBox.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "app/FaultReportText.h"
#include "app/HandlerGuard.h"
#include "app/PanelWindows.h"
#include "app/ReportPlacement.h"

namespace {

// The preferred size is also the one the dialog starts with; placeBeside() hands both sizes to
// reportGeometry().
constexpr QSize kPreferredSize{560, 360};
constexpr QSize kMinimumSize{240, 160};

} // namespace

FaultReportBox::FaultReportBox(QWidget *window) : QDialog(window) {
    setObjectName(QStringLiteral("FaultReportBox"));
    setWindowTitle(QStringLiteral("Fault report"));
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel(this);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()
                        ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                        .pixmap(iconSize, iconSize));
    top->addWidget(icon, 0, Qt::AlignTop);
    headingLabel_ = new QLabel(this);
    headingLabel_->setObjectName(QStringLiteral("FaultReportHeading"));
    headingLabel_->setWordWrap(true);
    headingLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(headingLabel_, 1);
    layout->addLayout(top);

    list_ = new QPlainTextEdit(this);
    list_->setObjectName(QStringLiteral("FaultReportList"));
    list_->setAccessibleName(QStringLiteral("Faults"));
    list_->setReadOnly(true);
    // Must follow setReadOnly(), which sets the interaction flags itself and leaves out selection
    // by keyboard.
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    list_->setUndoRedoEnabled(false);
    layout->addWidget(list_, 1);

    auto *buttons = new QDialogButtonBox(this);
    // A button with the action role makes the box emit neither accepted() nor rejected(), so
    // copying leaves the report open.
    copy_ = buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    copy_->setObjectName(QStringLiteral("FaultReportCopy"));
    closer_ = buttons->addButton(QDialogButtonBox::Close);
    closer_->setObjectName(QStringLiteral("FaultReportClose"));
    layout->addWidget(buttons);
    connectHandler(copy_, &QPushButton::clicked, this, "Copy",
                   [this] { QGuiApplication::clipboard()->setText(copiedText()); });
    // Its button, Escape and the window manager's close all end in reject().
    connectHandler(buttons, &QDialogButtonBox::rejected, this, "Close", [this] { reject(); });
    // finished() comes from reject() but not from hide(). The report can therefore be hidden along
    // with the main window and keep its entries, while a close by the user clears them.
    connectHandler(this, &QDialog::finished, this, "Close", [this] { emit closedByUser(); });
    // Stays in force if placeBeside() finds no screen and returns early.
    resize(kPreferredSize);
}

void FaultReportBox::placeBeside(const QWidget *window, const QRect &area) {
    const QScreen *screen = window->screen();
    if (!screen) {
        return;
    }
    // Never larger than the screen, whatever the faults say: the list scrolls instead.
    const QRect room = screen->availableGeometry();
    // Set before the geometry, because Qt limits a new geometry to the maximum size: a limit left
    // over from a smaller screen would still cut it.
    setMaximumSize(room.size());
    setGeometry(reportGeometry(room, window->frameGeometry(), area, kPreferredSize, kMinimumSize,
                               panelWindowFrames()));
}

void FaultReportBox::showEntries(const std::vector<FaultReport::Entry> &entries, int total,
                                 int dropped) {
    headingLabel_->setText(faultReportHeading(total));
    list_->setPlainText(faultReportList(entries, dropped, ListedFor::Showing));
    // The texts are shared, not copied; the whole report is written out only for Copy.
    shown_ = entries;
    shownDropped_ = dropped;
}

QString FaultReportBox::heading() const {
    return headingLabel_->text();
}

// Long texts are cut here, so copiedText() starts from the kept entries instead of this.
QString FaultReportBox::listed() const {
    return list_->toPlainText();
}

// The time is that of the copying, not of the last fault, and comes from the report's own clock,
// so that one set with setClock() applies here too.
QString FaultReportBox::copiedText() const {
    return faultReportOrigin(QCoreApplication::applicationName(),
                             QCoreApplication::applicationVersion(),
                             FaultReport::instance().currentTime()) +
           QLatin1Char('\n') + heading() + QStringLiteral("\n\n") +
           faultReportList(shown_, shownDropped_, ListedFor::Copying);
}
