// The panel against servers that break the rules, played by the test: a line that never ends,
// values no card shows, a program that refuses the panel, a server of another user, sockets
// left behind by programs that have ended. The status line says what is so each time.
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "channel_protocol.h"
#include "display/Readouts.h"
#include "panel/CardPanel.h"
#include "panel/PanelWindow.h"
#include "tests/fixtures/SharedState.h"

namespace {

constexpr const char *kGoodState =
    R"({"reply": "state", "t": 3.0, "pid": 4242, "cards": [{"card": 0, "kind": "virtual",
        "name": "Bench", "led": "green", "watchdog": "idle", "time_left": 0, "period_ms": 2000,
        "reset_duration": 1.0, "reset_held": false, "pending_action": null,
        "completed_actions": [], "completed_count": 0, "inputs": 0, "outputs": 0,
        "pwm": [{"duty": 1, "running": true}, {"duty": 2, "running": false},
                {"duty": 3, "running": false}, {"duty": 4, "running": false},
                {"duty": 5, "running": false}], "tone": 0, "adc_enabled": false,
        "analog": [38, 40, 12000, 3300, 710, 1200], "temperature": 38.0, "fan": true,
        "irq": false}]})";

QByteArray line(QByteArray text) {
    return text.replace('\n', ' ') + '\n';
}

// A socket file at `path` that nothing listens on any more, as a program that was killed
// leaves it.
void leaveStaleSocket(const QString &path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
}

class PanelTrustTest : public SharedStateTest {
protected:
    void SetUp() override {
        SharedStateTest::SetUp();
        path = folder.filePath(QStringLiteral("channel.sock"));
        ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }

    PanelWindow &startPanel() {
        PanelTarget target;
        target.socketPath = path;
        window = std::make_unique<PanelWindow>(target);
        window->start();
        return *window;
    }

    // The panel's connection, once it asked for the state.
    QLocalSocket *acceptPanel() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 3000));
        QLocalSocket *peer = server.nextPendingConnection();
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer && peer->canReadLine(); }, 3000));
        return peer;
    }

    bool statusSoon(const QString &text) const {
        return QTest::qWaitFor([&] { return window->status->text() == text; }, 3000);
    }

    // The programs' channel folder in `runtime`, made as the library makes it, and the
    // panel's runtime directory from now on.
    static QString channelFolderIn(const QTemporaryDir &runtime) {
        QString channels = runtime.filePath(QStringLiteral("wdg-sample"));
        EXPECT_TRUE(QDir().mkdir(channels));
        EXPECT_EQ(chmod(QFile::encodeName(channels).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        return channels;
    }

    // Makes `path` a minute older than the files made next: the file system's coarse clock may
    // give two files made a few milliseconds apart the same time.
    static void ageByAMinute(const QString &path) {
        const timeval minuteAgo{.tv_sec = time(nullptr) - 60, .tv_usec = 0};
        const std::array<timeval, 2> older{minuteAgo, minuteAgo};
        EXPECT_EQ(utimes(QFile::encodeName(path).constData(), older.data()), 0);
    }

    QTemporaryDir folder;
    QString path;
    QLocalServer server;
    std::unique_ptr<PanelWindow> window;
};

TEST_F(PanelTrustTest, ALineThatNeverEndsIsCutOffAtTheLimit) {
    PanelWindow &w = startPanel();
    QLocalSocket *peer = acceptPanel();
    peer->write(line(kGoodState));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.cardCount() == 1; }, 3000));
    const QByteArray block(qsizetype{64} * 1024, 'x');
    // Past the longest line the library sends, with its line end.
    const std::size_t blocks =
        tervex::kChannelReplyMaxBytes / static_cast<std::size_t>(block.size()) + 2;
    for (std::size_t i = 0; i < blocks && peer->state() == QLocalSocket::ConnectedState; ++i) {
        peer->write(block);
        peer->waitForBytesWritten(1000);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(statusSoon(QStringLiteral("Disconnected from the program at %1: it sent a line "
                                          "longer than %2 bytes; trying again every second")
                               .arg(path)
                               .arg(tervex::kChannelReplyMaxBytes)))
        << w.status->text().toStdString();
    EXPECT_EQ(w.cardCount(), 0);
}

TEST_F(PanelTrustTest, AValueNoCardShowsIsRefusedInTheStatusLine) {
    PanelWindow &w = startPanel();
    QLocalSocket *peer = acceptPanel();
    peer->write(line(kGoodState));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.cardCount() == 1; }, 3000));
    const QString shown = w.cardPanel(0)->led->text();
    peer->write(line(QByteArray(kGoodState).replace(R"("green")", R"("\u202Epurple")")));
    EXPECT_TRUE(statusSoon(QStringLiteral("Not shown, a line the program sent: /cards/0/led: "
                                          "\"\\u{202e}purple\" is not an LED colour")))
        << w.status->text().toStdString();
    EXPECT_EQ(w.cardPanel(0)->led->text(), shown) << "the last good state stays";
    // An LED event of another colour, or for a card the panel does not show, changes nothing.
    peer->write(line(R"({"event": "led", "card": 0, "colour": "ultraviolet"})"));
    peer->write(line(R"({"event": "led", "card": 2147483647, "colour": "red"})"));
    EXPECT_TRUE(statusSoon(QStringLiteral("Not shown, a line the program sent: /colour: "
                                          "\"ultraviolet\" is not an LED colour")));
    QTest::qWait(50);
    EXPECT_EQ(w.cardPanel(0)->led->text(), shown);
}

// A card's name is shown as it is written: markup in it is text, not formatting or images.
TEST_F(PanelTrustTest, ANameIsShownAsWrittenNeverAsMarkup) {
    PanelWindow &w = startPanel();
    w.show();
    QLocalSocket *peer = acceptPanel();
    peer->write(
        line(QByteArray(kGoodState).replace(R"("Bench")", R"("<b>Bench</b><img src=\"x.png\">")")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.cardCount() == 1; }, 3000));
    const TReadout *name = w.cardPanel(0)->name;
    const QString written = QStringLiteral("<b>Bench</b><img src=\"x.png\">");
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->text() == written; }, 3000));
    // As wide as a label of the same characters in plain text.
    QLabel plain;
    plain.setFont(name->font());
    plain.setTextFormat(Qt::PlainText);
    plain.setText(written);
    EXPECT_EQ(name->sizeHint(), plain.sizeHint());
}

TEST_F(PanelTrustTest, AProgramThatRefusesThePanelIsNotTakenForEnded) {
    PanelWindow &w = startPanel();
    QLocalSocket *peer = acceptPanel();
    // As the channel answers a tool beyond its limit.
    peer->write(line(R"({"error": "refused: 8 tools are connected already"})"));
    peer->flush();
    peer->disconnectFromServer();
    EXPECT_TRUE(statusSoon(QStringLiteral("Closed by the program at %1: refused: 8 tools are "
                                          "connected already; trying again every second")
                               .arg(path)))
        << w.status->text().toStdString();
    // Once the program is gone, so is its socket: then it has ended.
    QLocalSocket *again = acceptPanel();
    again->write(line(kGoodState));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.cardCount() == 1; }, 3000));
    server.close();
    again->disconnectFromServer();
    EXPECT_TRUE(statusSoon(QStringLiteral("The program has ended: waiting for the next one")));
}

TEST_F(PanelTrustTest, AServerOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a server of another user needs root to start";
    }
    server.close();
    QTemporaryDir shared;
    ASSERT_EQ(chmod(QFile::encodeName(shared.path()).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    path = shared.filePath(QStringLiteral("theirs.sock"));
    const pid_t child = fork();
    if (child == 0) {
        // The other user's program: listens, and lets the kernel take connections.
        if (setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(1);
        }
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        if (bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
            chmod(name.constData(), 0666) != 0 || listen(fd, 8) != 0) {
            _exit(2);
        }
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(path); }, 3000));
    PanelWindow &w = startPanel();
    EXPECT_TRUE(statusSoon(QStringLiteral("Refused the program at %1: it runs as user 65534, not "
                                          "as this user (0); looking again every second")
                               .arg(path)))
        << w.status->text().toStdString();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

TEST_F(PanelTrustTest, SocketsLeftBehindArePassedOverAndKept) {
    server.close();
    QTemporaryDir runtime;
    const QString channels = channelFolderIn(runtime);
    const QString stale = channels + QStringLiteral("/virtual-card-999999998.sock");
    leaveStaleSocket(stale);
    // Older than the program started below.
    ageByAMinute(stale);

    window = std::make_unique<PanelWindow>(PanelTarget{});
    window->start();
    EXPECT_TRUE(statusSoon(QStringLiteral("No program is running: waiting for one")))
        << window->status->text().toStdString();
    // A program that starts later is followed; the file the panel does not own stays.
    QLocalServer live;
    ASSERT_TRUE(live.listen(channels + QStringLiteral("/virtual-card-999999999.sock")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return live.hasPendingConnections(); }, 3000));
    EXPECT_TRUE(QFileInfo::exists(stale));

    // A folder others may enter is not trusted, whatever listens in it.
    window.reset();
    ASSERT_EQ(chmod(QFile::encodeName(channels).constData(), 0755), 0);
    window = std::make_unique<PanelWindow>(PanelTarget{});
    window->start();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window->status->text().startsWith(
                QStringLiteral("Refused the program of process 999999999: ") + channels +
                QStringLiteral(" is not a directory of user %1's alone (mode 0700)")
                    .arg(geteuid()));
        },
        3000))
        << window->status->text().toStdString();
    qunsetenv("XDG_RUNTIME_DIR");
}

// A newer program was killed (its socket stays behind, nobody listens there) while an older one
// runs on: the panel passes over the newer socket and shows the older program's cards.
TEST_F(PanelTrustTest, AfterANewerProgramWasKilledTheOlderOnesCardsShow) {
    server.close();
    QTemporaryDir runtime;
    const QString channels = channelFolderIn(runtime);
    const QString older = channels + QStringLiteral("/virtual-card-4242.sock");
    QLocalServer live;
    ASSERT_TRUE(live.listen(older)) << live.errorString().toStdString();
    ageByAMinute(older);
    leaveStaleSocket(channels + QStringLiteral("/virtual-card-999999998.sock"));

    window = std::make_unique<PanelWindow>(PanelTarget{});
    window->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.hasPendingConnections(); }, 3000));
    QLocalSocket *peer = live.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->canReadLine(); }, 3000));
    EXPECT_EQ(peer->readLine(), QByteArray("{\"get\":\"state\"}\n"));
    peer->write(line(kGoodState));
    EXPECT_TRUE(statusSoon(QStringLiteral("Following the program of process 4242, 1 virtual card")))
        << window->status->text().toStdString();
    EXPECT_EQ(window->cardCount(), 1);
    qunsetenv("XDG_RUNTIME_DIR");
}

} // namespace
