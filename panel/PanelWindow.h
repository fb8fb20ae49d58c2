// The wdg-virtual-card window: one front panel per virtual card of the program it follows (cards
// of other kinds are left out), and a line that says what it is doing (waiting for a program, no
// virtual cards, the program has ended).
#pragma once

#include <vector>

#include <QJsonObject>
#include <QWidget>

#include "panel/PanelLink.h"

class QTabWidget;
class TReadout;
class CardPanel;

class PanelWindow : public QWidget {
    Q_OBJECT

public:
    explicit PanelWindow(PanelTarget target, QWidget *parent = nullptr);

    // Connects and keeps following the program.
    void start() { link.start(); }

    TReadout *status;
    QTabWidget *cards;
    // The panel of card number `card`, nullptr when the program has no such virtual card.
    CardPanel *cardPanel(int card) const;
    int cardCount() const { return static_cast<int>(panels.size()); }

signals:
    // A card's LED lamp shows `text` ("LED: cyan") from now on.
    void ledShown(int card, const QString &text);

private:
    void showState(const QJsonObject &state);
    void showCardEvent(const QJsonObject &event);
    void showStatus(const QString &text);
    // Keeps a panel for each of `virtualCards`, in order.
    void setCards(const QJsonArray &virtualCards);

    std::vector<CardPanel *> panels;
    PanelLink link;
};
