// The state requests and readouts the front panel's CPU bound allows for, as a window makes
// them: a bare Qt window in the panel's font that asks a channel (bench/panel_feed) for the
// cards' state twice a second, one request at a time, as the panel does, reads each reply with
// the panel's reader and shows the first card's values in as many plain-text readouts as a
// card's panel holds, and the panel's status line, each text made as the panel makes it. The
// readouts stand in fixed places, so that a new text repaints its readout alone, as in the
// panel. No plot, bars, sliders, boxes or tabs: the plot is the plot window's, the rest the
// panel's own.
// Usage: request_window SOCKET
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include "channel_protocol.h"
#include "display/CardNames.h"
#include "display/CardText.h"
#include "display/FormFont.h"
#include "display/Readouts.h"
#include "panel/CardPanel.h"
#include "panel/ChannelReader.h"
#include "panel/PanelLink.h"

namespace {

// The readings the panel's sliders follow besides the card temperature, in the panel's order.
constexpr std::array<std::size_t, 4> kSliderReadings = {2, 3, 1, 5};

QString valueWithUnit(double value, const char *unit) {
    return valueText(value) + QString::fromUtf8(unit);
}

// What the panel's readouts show of a reply: the first card's panel, then the status line.
std::vector<QString> readoutTexts(const StateReply &reply) {
    const VirtualCardState card =
        reply.virtualCards.empty() ? VirtualCardState{} : reply.virtualCards.front();
    std::vector<QString> texts = {
        card.name,
        QStringLiteral("LED: ") + card.led,
        QStringLiteral("Watchdog: ") + card.watchdog,
        valueText(card.timeLeft) + QStringLiteral(" s left"),
        QStringLiteral("Period %1 ms, reset %2 s")
            .arg(card.periodMs)
            .arg(valueText(card.resetDuration)),
        card.resetHeld ? QStringLiteral("Reset: held") : QStringLiteral("Reset: released"),
        card.pendingAction ? QStringLiteral("Event request: ") +
                                 restartActionText(*card.pendingAction) + QStringLiteral(" pending")
                           : QStringLiteral("Event request: none"),
        card.completedCount == 0 ? QStringLiteral("Completed: none")
                                 : QStringLiteral("Completed %1 times").arg(card.completedCount),
    };
    for (const PwmChannelState &channel : card.pwm) {
        texts.push_back(QStringLiteral("duty %1, ").arg(channel.duty) +
                        (channel.running ? QStringLiteral("running") : QStringLiteral("stopped")));
    }
    texts.push_back(card.tone == 0 ? QStringLiteral("Speaker: off")
                                   : QStringLiteral("Speaker: tone %1").arg(card.tone));
    texts.push_back(card.adcEnabled ? QStringLiteral("Analog converter: on")
                                    : QStringLiteral("Analog converter: off"));
    for (std::size_t i = 0; i < card.analog.size(); ++i) {
        QString text = analogReadingText(i, card.analog[i]);
        if (kAnalogLines[i].offset != 0.0) {
            text += QStringLiteral(" (raw %1 mV)").arg(valueText(card.analog[i]));
        }
        texts.push_back(text);
    }
    texts.push_back(valueWithUnit(card.temperature, "\u00B0C"));
    for (const std::size_t index : kSliderReadings) {
        texts.push_back(valueWithUnit(card.analog[index], kAnalogLines[index].unit));
    }
    texts.push_back(QStringLiteral("Following the program of process %1, %2 virtual cards")
                        .arg(reply.pid)
                        .arg(reply.virtualCards.size()));
    return texts;
}

class RequestWindow : public QWidget {
public:
    RequestWindow(const QString &path, qsizetype readouts) {
        setWindowTitle(QStringLiteral("Request window"));
        setFont(formFont());
        constexpr int kLine = 16;
        for (qsizetype i = 0; i < readouts; ++i) {
            auto *readout = new QLabel(this);
            readout->setTextFormat(Qt::PlainText);
            readout->setGeometry(4, 4 + static_cast<int>(i) * kLine, 312, kLine);
            shown_.push_back(readout);
        }
        resize(320, 8 + static_cast<int>(readouts) * kLine);
        socket_.setReadBufferSize(static_cast<qint64>(tervex::kChannelReplyMaxBytes) + 2);
        ask_.setInterval(PanelLink::kStateIntervalMs);
        connect(&ask_, &QTimer::timeout, this, &RequestWindow::askState);
        connect(&socket_, &QLocalSocket::connected, this, [this] {
            askState();
            ask_.start();
        });
        connect(&socket_, &QLocalSocket::readyRead, this, &RequestWindow::readLines);
        connect(&socket_, &QLocalSocket::disconnected, qApp, &QApplication::quit);
        // A window that asks nothing would measure nothing: it ends, and the benchmark with it.
        connect(&socket_, &QLocalSocket::errorOccurred, this, [this] {
            std::fprintf(stderr, "request_window: %s\n", qPrintable(socket_.errorString()));
            QApplication::exit(1);
        });
        socket_.connectToServer(path);
    }

private:
    void askState() {
        if (!awaiting_) {
            awaiting_ = true;
            socket_.write(request_);
        }
    }

    void readLines() {
        while (socket_.canReadLine()) {
            QByteArray text = socket_.readLine();
            text.chop(text.endsWith("\r\n") ? 2 : 1);
            const ChannelLine line = readChannelLine(text);
            if (line.kind == ChannelLine::Kind::State) {
                awaiting_ = false;
                const std::vector<QString> texts = readoutTexts(line.state);
                for (std::size_t i = 0; i < shown_.size(); ++i) {
                    shown_[i]->setText(texts[i]);
                }
            }
        }
    }

    // The panel's request, made once as the panel makes it.
    const QByteArray request_ = QJsonDocument(QJsonObject{{QLatin1String(tervex::kKeyGet),
                                                           QLatin1String(tervex::kGetState)}})
                                    .toJson(QJsonDocument::Compact) +
                                '\n';
    QLocalSocket socket_;
    QTimer ask_;
    std::vector<QLabel *> shown_;
    bool awaiting_ = false;
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: request_window SOCKET\n");
        return 2;
    }
    QApplication app(argc, argv);
    // As many readouts as the panel shows for a card, and its status line; the panel's own
    // count, so that this window follows when the panel gains or loses one.
    const qsizetype readouts = CardPanel(0, nullptr).findChildren<TReadout *>().size() + 1;
    const auto made = static_cast<qsizetype>(readoutTexts(StateReply{}).size());
    if (made != readouts) {
        std::fprintf(stderr, "request_window: the panel shows %lld readouts, this window %lld\n",
                     static_cast<long long>(readouts), static_cast<long long>(made));
        return 1;
    }
    RequestWindow window(QString::fromLocal8Bit(argv[1]), readouts);
    window.show();
    return QApplication::exec();
}
