#include "panel/PanelWindow.h"

#include <QCheckBox>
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
    connect(&link, &PanelLink::eventReceived, this, &PanelWindow::showCardEvent);
    connect(&link, &PanelLink::errorReceived, this, [this](const QString &text) {
        status->setText(QStringLiteral("The program refused: ") + text);
    });
}

CardPanel *PanelWindow::cardPanel(int card) const {
    for (CardPanel *panel : panels) {
        if (panel->card() == card) {
            return panel;
        }
    }
    return nullptr;
}

void PanelWindow::showStatus(const QString &text) {
    status->setText(text);
    if (!link.isConnected()) {
        setCards({});
    }
}

void PanelWindow::setCards(const QJsonArray &virtualCards) {
    const auto numberAt = [&](std::size_t i) {
        return virtualCards.at(static_cast<qsizetype>(i))
            .toObject()
            .value(QStringLiteral("card"))
            .toInt();
    };
    // Panels stay while the cards before them stay; from the first that differs on they are
    // made anew.
    std::size_t kept = 0;
    while (kept < panels.size() && kept < static_cast<std::size_t>(virtualCards.size()) &&
           panels[kept]->card() == numberAt(kept)) {
        ++kept;
    }
    while (panels.size() > kept) {
        delete panels.back();
        panels.pop_back();
    }
    for (std::size_t i = kept; i < static_cast<std::size_t>(virtualCards.size()); ++i) {
        auto *panel = new CardPanel(numberAt(i), cards);
        connect(panel, &CardPanel::changed, &link, &PanelLink::sendChange);
        connect(panel, &CardPanel::ledShown, this,
                [this, panel](const QString &text) { emit ledShown(panel->card(), text); });
        cards->addTab(panel, QString());
        panels.push_back(panel);
    }
    // Keyboard work starts at the first card's first switch.
    if (kept == 0 && !panels.empty()) {
        panels.front()->inputs[0]->setFocus();
    }
    for (std::size_t i = 0; i < panels.size(); ++i) {
        cards->setTabText(static_cast<int>(i), QStringLiteral("Card %1: ").arg(numberAt(i)) +
                                                   virtualCards.at(static_cast<qsizetype>(i))
                                                       .toObject()
                                                       .value(QStringLiteral("name"))
                                                       .toString());
    }
}

void PanelWindow::showState(const QJsonObject &state) {
    QJsonArray virtualCards;
    for (const QJsonValue entry : state.value(QStringLiteral("cards")).toArray()) {
        if (entry.toObject().value(QStringLiteral("kind")) == QStringLiteral("virtual")) {
            virtualCards.append(entry);
        }
    }
    setCards(virtualCards);
    const double seconds = state.value(QStringLiteral("t")).toDouble();
    for (std::size_t i = 0; i < panels.size(); ++i) {
        panels[i]->showState(virtualCards.at(static_cast<qsizetype>(i)).toObject(), seconds);
    }
    const QString pid = QString::number(state.value(QStringLiteral("pid")).toInteger());
    status->setText(
        virtualCards.isEmpty()
            ? QStringLiteral("The program (process %1) has no virtual cards").arg(pid)
        : virtualCards.size() == 1
            ? QStringLiteral("Following the program of process %1, 1 virtual card").arg(pid)
            : QStringLiteral("Following the program of process %1, %2 virtual cards")
                  .arg(pid)
                  .arg(virtualCards.size()));
}

void PanelWindow::showCardEvent(const QJsonObject &event) {
    if (event.value(QStringLiteral("event")) != QStringLiteral("led")) {
        return;
    }
    if (CardPanel *panel = cardPanel(event.value(QStringLiteral("card")).toInt(-1))) {
        panel->showLedEvent(event.value(QStringLiteral("colour")).toString());
    }
}
