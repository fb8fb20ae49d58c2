// The wdg-virtual-card window: one front panel per virtual card of the program it follows, and
// a line that says what it is doing (waiting for a program, no cards, the program has ended).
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
    CardPanel *cardPanel(int card) const;
    int cardCount() const { return static_cast<int>(panels.size()); }

private:
    void showState(const QJsonObject &state);
    void showEvent(const QJsonObject &event);
    void showStatus(const QString &text);
    void setCardCount(const QJsonArray &list);

    std::vector<CardPanel *> panels;
    PanelLink link;
};
