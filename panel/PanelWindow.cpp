#include "panel/PanelWindow.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "display/FormFont.h"
#include "display/Readouts.h"
#include "panel/CardPanel.h"
#include "panel/PanelPlacement.h"

PanelWindow::PanelWindow(PanelTarget target, QWidget *parent)
    : QWidget(parent), link_(std::move(target)) {
    setObjectName(QStringLiteral("PanelWindow"));
    // Short enough for a window manager to show whole over the narrow window.
    setWindowTitle(QStringLiteral("Card front panel"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    status = new TReadout(this);
    status->setObjectName(QStringLiteral("PanelStatus"));
    status->setWordWrap(true);
    setFont(formFont());
    cards = new QTabWidget(this);
    cards->setAccessibleName(QStringLiteral("Cards"));
    cards->setElideMode(Qt::ElideRight);
    cards->setDocumentMode(true);
    cards->setUsesScrollButtons(true);
    layout->addWidget(status);
    layout->addWidget(cards, 1);
    // Sized for a card's panel from the start, so that it opens where it stays; on a screen
    // too low for it, it opens as high as the screen and the card's panel scrolls.
    // A scroll area's own size hint is capped, and a status line's depends on its text: the
    // parts are measured one by one, the status as two lines.
    auto *sample = new CardPanel(0, cards);
    cards->addTab(sample, QStringLiteral("Card 0"));
    const QMargins margins = layout->contentsMargins();
    naturalHeight_ = margins.top() + 2 * status->fontMetrics().lineSpacing() + layout->spacing() +
                     cards->tabBar()->sizeHint().height() + sample->sizeHint().height() +
                     margins.bottom();
    delete sample;
    resize(kWidth, naturalHeight_);
    connect(&link_, &PanelLink::statusChanged, this, &PanelWindow::showStatus);
    connect(&link_, &PanelLink::stateReceived, this, &PanelWindow::showState);
    connect(&link_, &PanelLink::ledReceived, this, &PanelWindow::showCardEvent);
    connect(&link_, &PanelLink::errorReceived, this, [this](const QString &text) {
        status->setText(QStringLiteral("The program refused: ") + text);
    });
    connect(&link_, &PanelLink::lineRefused, this, [this](const QString &why) {
        status->setText(QStringLiteral("Not shown, a line the program sent: ") + why);
    });
}

void PanelWindow::placeBesideMainWindow() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    std::optional<qint64> pid = link_.target().pid;
    for (const QString &path : channelCandidates(link_.target())) {
        if (!pid) {
            pid = channelPid(path);
        }
    }
    const QRect room = screen->availableGeometry();
    const std::optional<MainWindowFrame> found = findMainWindow(pid);
    const QRect main = found ? found->frame : assumedMainWindow(room);
    // A window manager frames the panel as it frames the main window; without one found, a
    // title bar's height is left for it.
    const QSize decoration =
        found ? found->decoration
              : QSize(0, style()->pixelMetric(QStyle::PM_TitleBarHeight) + kFrameAllowance);
    placeOn(room, main, decoration);
}

void PanelWindow::placeOn(const QRect &room, const QRect &main, const QSize &decoration) {
    resize(width(), std::min(naturalHeight_, room.height() - decoration.height()));
    move(besideMainWindow(room, size() + decoration, main));
}

QScrollArea *PanelWindow::scrolling(CardPanel *panel) {
    auto *page = new QScrollArea(cards);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->setWidgetResizable(true);
    page->setWidget(panel);
    return page;
}

CardPanel *PanelWindow::shownPanel() const {
    const int tab = cards->currentIndex();
    return tab >= 0 && tab < cardCount() ? panels_[static_cast<std::size_t>(tab)] : nullptr;
}

CardPanel *PanelWindow::cardPanel(int card) const {
    for (CardPanel *panel : panels_) {
        if (panel->card() == card) {
            return panel;
        }
    }
    return nullptr;
}

void PanelWindow::showStatus(const QString &text) {
    status->setText(text);
    if (!link_.isConnected()) {
        setCards({});
        windowCard_.reset();
    }
}

void PanelWindow::setCards(const std::vector<VirtualCardState> &virtualCards) {
    // Panels stay while the cards before them stay; from the first that differs on they are
    // made anew.
    std::size_t kept = 0;
    while (kept < panels_.size() && kept < virtualCards.size() &&
           panels_[kept]->card() == virtualCards[kept].card) {
        ++kept;
    }
    while (panels_.size() > kept) {
        delete cards->widget(static_cast<int>(panels_.size()) - 1); // with its panel
        panels_.pop_back();
    }
    for (std::size_t i = kept; i < virtualCards.size(); ++i) {
        // Made in the window, so that it measures its texts in the window's font.
        auto *panel = new CardPanel(virtualCards[i].card, cards);
        connect(panel, &CardPanel::changed, &link_, &PanelLink::sendChange);
        connect(panel, &CardPanel::ledShown, this,
                [this, panel](const QString &text) { emit ledShown(panel->card(), text); });
        cards->addTab(scrolling(panel), QString());
        panels_.push_back(panel);
    }
    // Keyboard work starts at the first card's first switch.
    if (kept == 0 && !panels_.empty()) {
        panels_.front()->inputs[0]->setFocus();
    }
    // The number on the tab, where several fit; the name in the card's panel. Set only when
    // it changes: a tab bar lays out and repaints the whole window at each setting.
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        const auto tab = static_cast<int>(i);
        const QString text = QStringLiteral("Card %1").arg(virtualCards[i].card);
        const QString tip = text + QStringLiteral(": ") + virtualCards[i].name;
        if (cards->tabText(tab) != text || cards->tabToolTip(tab) != tip) {
            cards->setTabText(tab, text);
            cards->setTabToolTip(tab, tip);
        }
    }
}

void PanelWindow::showState(const StateReply &state) {
    setCards(state.virtualCards);
    followWindow(state.shownCard);
    for (std::size_t i = 0; i < panels_.size(); ++i) {
        panels_[i]->showState(state.virtualCards[i], state.seconds);
    }
    const auto count = state.virtualCards.size();
    status->setText(
        count == 0 ? QStringLiteral("The program (process %1) has no virtual cards").arg(state.pid)
        : count == 1
            ? QStringLiteral("Following the program of process %1, 1 virtual card").arg(state.pid)
            : QStringLiteral("Following the program of process %1, %2 virtual cards")
                  .arg(state.pid)
                  .arg(count));
}

void PanelWindow::showCardEvent(int card, const QString &colour) {
    // An event for a card without a panel, such as one before the first state reply, is dropped.
    if (CardPanel *panel = cardPanel(card)) {
        panel->showLedEvent(colour);
    }
}

void PanelWindow::followWindow(std::optional<int> shownCard) {
    if (windowCard_ == shownCard) {
        return;
    }
    windowCard_ = shownCard;
    CardPanel *shown = shownCard ? cardPanel(*shownCard) : nullptr;
    CardPanel *before = shownPanel();
    if (!shown || shown == before) {
        return;
    }
    // The keyboard goes along from a card's panel to the one that opens.
    const QWidget *focused = QApplication::focusWidget();
    const bool focusGoes = focused && before && before->isAncestorOf(focused);
    cards->setCurrentIndex(
        static_cast<int>(std::find(panels_.begin(), panels_.end(), shown) - panels_.begin()));
    if (focusGoes) {
        shown->inputs[0]->setFocus();
    }
}
