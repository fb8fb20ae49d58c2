#include "panel/PanelWindow.h"

#include <QJsonArray>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/Readouts.h"
#include "panel/CardPanel.h"

PanelWindow::PanelWindow(PanelTarget target, QWidget *parent)
    : QWidget(parent), link(std::move(target)) {
    setObjectName(QStringLiteral("PanelWindow"));
    setWindowTitle(QStringLiteral("Virtual card front panel"));
    auto *layout = new QVBoxLayout(this);
    status = new TReadout(this);
    status->setObjectName(QStringLiteral("PanelStatus"));
    cards = new QTabWidget(this);
    cards->setAccessibleName(QStringLiteral("Cards"));
    layout->addWidget(status);
    layout->addWidget(cards, 1);
    connect(&link, &PanelLink::statusChanged, this, &PanelWindow::showStatus);
    connect(&link, &PanelLink::stateReceived, this, &PanelWindow::showState);
    connect(&link, &PanelLink::eventReceived, this, &PanelWindow::showEvent);
    connect(&link, &PanelLink::errorReceived, this, [this](const QString &text) {
        status->setText(QStringLiteral("The program refused: ") + text);
    });
}

CardPanel *PanelWindow::cardPanel(int card) const {
    return card >= 0 && card < cardCount() ? panels[static_cast<std::size_t>(card)] : nullptr;
}

void PanelWindow::showStatus(const QString &text) {
    status->setText(text);
    if (!link.isConnected()) {
        setCardCount({});
    }
}

void PanelWindow::setCardCount(const QJsonArray &list) {
    const auto count = static_cast<std::size_t>(list.size());
    while (panels.size() > count) {
        delete panels.back();
        panels.pop_back();
    }
    while (panels.size() < count) {
        auto *panel = new CardPanel(static_cast<int>(panels.size()), cards);
        connect(panel, &CardPanel::changed, &link, &PanelLink::sendChange);
        cards->addTab(panel, QString());
        panels.push_back(panel);
    }
    for (std::size_t i = 0; i < count; ++i) {
        cards->setTabText(static_cast<int>(i),
                          QStringLiteral("Card %1: ").arg(i) + list.at(static_cast<qsizetype>(i))
                                                                   .toObject()
                                                                   .value(QStringLiteral("name"))
                                                                   .toString());
    }
}

void PanelWindow::showState(const QJsonObject &state) {
    const QJsonArray list = state.value(QStringLiteral("cards")).toArray();
    setCardCount(list);
    const double seconds = state.value(QStringLiteral("t")).toDouble();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i]->showState(list.at(static_cast<qsizetype>(i)).toObject(), seconds);
    }
    const QString pid = QString::number(state.value(QStringLiteral("pid")).toInteger());
    status->setText(list.isEmpty()
                        ? QStringLiteral("The program (process %1) has no virtual cards").arg(pid)
                        : QStringLiteral("Following the program of process %1, %2 cards")
                              .arg(pid)
                              .arg(list.size()));
}

void PanelWindow::showEvent(const QJsonObject &event) {
    if (event.value(QStringLiteral("event")) != QStringLiteral("led")) {
        return;
    }
    if (CardPanel *panel = cardPanel(event.value(QStringLiteral("card")).toInt(-1))) {
        panel->showLedEvent(event.value(QStringLiteral("colour")).toString());
    }
}
