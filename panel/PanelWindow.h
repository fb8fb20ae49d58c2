// The wdg-virtual-card window: one front panel per virtual card of the program it follows (cards
// of other kinds are left out), and a line that says what it is doing (waiting for a program, no
// virtual cards, the program has ended).
#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "panel/PanelLink.h"

class QScrollArea;
class QTabWidget;
class TReadout;
class CardPanel;

class PanelWindow : public QWidget {
    Q_OBJECT

public:
    explicit PanelWindow(PanelTarget target, QWidget *parent = nullptr);

    // Connects and keeps following the program.
    void start() { link_.start(); }
    // Moves the window beside the main window of the program it follows, before it is shown.
    void placeBesideMainWindow();
    // Moves it beside `main` on a screen whose room is `room`, as high as its card's panel
    // or, on a lower screen, as the room is less the `decoration` a window manager adds.
    void placeOn(const QRect &room, const QRect &main, const QSize &decoration);

    // Narrow enough to stand beside a main window in the middle of a 1280-pixel screen.
    static constexpr int kWidth = 246;

    TReadout *status;
    QTabWidget *cards;
    // The panel of card number `card`, nullptr when the program has no such virtual card.
    CardPanel *cardPanel(int card) const;
    // The panel of the open tab, nullptr without cards.
    CardPanel *shownPanel() const;
    int cardCount() const { return static_cast<int>(panels_.size()); }

signals:
    // A card's LED lamp shows `text` ("LED: cyan") from now on.
    void ledShown(int card, const QString &text);

private:
    void showState(const StateReply &state);
    void showCardEvent(int card, const QString &colour);
    void showStatus(const QString &text);
    // Keeps a panel for each of `virtualCards`, in order.
    void setCards(const std::vector<VirtualCardState> &virtualCards);
    // Opens the tab of the card the program's window shows when that changes; in between the
    // tab the user opens stays.
    void followWindow(std::optional<int> shownCard);

    // A card's panel in a tab's page that scrolls it when the window is lower than it.
    QScrollArea *scrolling(CardPanel *panel);

    // Room for a window manager's frame beyond its title bar, where the frame is not known.
    static constexpr int kFrameAllowance = 8;
    int naturalHeight_ = 0; // the window's height with a card's panel whole
    std::vector<CardPanel *> panels_;
    // The card the window showed at the last state reply; unknown before the first one of a
    // connection.
    std::optional<std::optional<int>> windowCard_;
    PanelLink link_;
};
