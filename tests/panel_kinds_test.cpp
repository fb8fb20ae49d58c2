// The panel beside a program whose card table mixes kinds of card, played by a channel of the
// test's own: only the virtual cards get a panel, under their own card numbers, a change goes to
// the card number the panel shows, and the lamp's colour is reported as it changes.
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <unistd.h>

#include "FormDriver.h"
#include "SharedState.h"
#include "display/Readouts.h"
#include "panel/CardPanel.h"
#include "panel/PanelWindow.h"

namespace {

// Card 0 is a Linux card, card 1 a virtual one with its LED amber.
constexpr const char *kMixedState =
    R"({"reply": "state", "t": 3.0, "pid": 4242, "cards": [{"card": 0, "kind": "linux"},
        {"card": 1, "kind": "virtual", "name": "Bench", "led": "amber", "watchdog": "growling",
         "time_left": 0.5, "period_ms": 2000, "reset_duration": 1.0, "reset_held": false,
         "pending_action": null, "completed_actions": [], "completed_count": 0, "inputs": 0, "outputs": 0,
         "pwm": [{"duty": 1, "running": true}, {"duty": 2, "running": false},
                 {"duty": 3, "running": false}, {"duty": 4, "running": false},
                 {"duty": 5, "running": false}], "tone": 0, "adc_enabled": false, "analog": [38, 40, 12000, 3300, 710, 1200],
         "temperature": 38.0, "fan": true, "irq": false}]})";

class PanelKindsTest : public SharedStateTest {
protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        path = QString::fromStdString(::testing::TempDir()) +
               QStringLiteral("wdg-panel-kinds-%1.sock").arg(getpid());
        QLocalServer::removeServer(path);
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    // The next line the panel sent, as JSON.
    QJsonObject nextLine() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer->canReadLine(); }, 3000));
        return QJsonDocument::fromJson(peer->readLine()).object();
    }

    QString path;
    QLocalServer server;
    QLocalSocket *peer = nullptr;
};

TEST_F(PanelKindsTest, OnlyVirtualCardsGetAPanelUnderTheirOwnNumbers) {
    PanelTarget target;
    target.socketPath = path;
    PanelWindow window(target);
    QSignalSpy lamps(&window, &PanelWindow::ledShown);
    window.show();
    window.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 3000));
    peer = server.nextPendingConnection();
    ASSERT_EQ(nextLine(), QJsonObject({{QStringLiteral("get"), QStringLiteral("state")}}));
    peer->write(QByteArray(kMixedState).replace('\n', ' ') + '\n');

    ASSERT_TRUE(QTest::qWaitFor([&] { return window.cardCount() == 1; }, 3000));
    EXPECT_EQ(window.cardPanel(0), nullptr) << "the Linux card has no panel";
    CardPanel *panel = window.cardPanel(1);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(window.cards->tabText(0), QStringLiteral("Card 1"));
    EXPECT_EQ(panel->name->text(), QStringLiteral("Bench"));
    EXPECT_EQ(window.status->text(),
              QStringLiteral("Following the program of process 4242, 1 virtual card"));
    EXPECT_EQ(panel->led->text(), QStringLiteral("LED: amber"));
    ASSERT_EQ(lamps.count(), 1);
    EXPECT_EQ(lamps.at(0).at(0).toInt(), 1);
    EXPECT_EQ(lamps.at(0).at(1).toString(), QStringLiteral("LED: amber"));

    clickBox(panel->fan);
    QJsonObject change = nextLine();
    while (change.contains(QStringLiteral("get"))) {
        change = nextLine();
    }
    EXPECT_EQ(change, QJsonObject({{QStringLiteral("card"), 1},
                                   {QStringLiteral("set"),
                                    QJsonObject({{QStringLiteral("fan"), false}})}}));
}

// A program's table holds at most 1024 cards (a card file refuses more): the panel follows a
// reply that lists that many and says what it did not show when one lists more.
TEST_F(PanelKindsTest, FollowsAsManyCardsAsAProgramHoldsAndRefusesMore) {
    struct Case {
        int cards; // Linux cards, the last of them a virtual one
        QString status;
    };
    const Case cases[] = {
        {1024, QStringLiteral("Following the program of process 4242, 1 virtual card")},
        {1025, QStringLiteral("Not shown, a line the program sent: /cards: "
                              "[{\"card\":0,\"kind\":\"linux\"},{\"card\":1,... "
                              "is not a list of at most 1024")},
    };
    const QJsonObject mixed = QJsonDocument::fromJson(kMixedState).object();
    for (const Case &c : cases) {
        QJsonArray cards;
        for (int i = 0; i < c.cards - 1; ++i) {
            cards.append(QJsonObject{{"card", i}, {"kind", "linux"}});
        }
        QJsonObject last = mixed["cards"].toArray().at(1).toObject();
        last["card"] = c.cards - 1;
        cards.append(last);
        QJsonObject reply = mixed;
        reply["cards"] = cards;

        PanelTarget target;
        target.socketPath = path;
        PanelWindow window(target);
        window.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 3000));
        peer = server.nextPendingConnection();
        ASSERT_EQ(nextLine(), QJsonObject({{QStringLiteral("get"), QStringLiteral("state")}}));
        peer->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.status->text() == c.status; }, 3000))
            << c.cards << " cards: " << window.status->text().toStdString();
        EXPECT_EQ(window.cardCount(), c.cards <= 1024 ? 1 : 0) << c.cards << " cards";
        EXPECT_EQ(window.cardPanel(c.cards - 1) != nullptr, c.cards <= 1024) << c.cards;
    }
}

} // namespace
