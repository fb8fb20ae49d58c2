// One tick of PollTime with both readings on while a front panel is connected to the card
// library's live channel, against the same tick without: a panel thread keeps one state request
// outstanding at all times, so that the channel's thread answers as often as a panel can ask
// while the ticks run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCheckBox>

#include "app/MainUnit.h"
#include "bench/BenchWindow.h"
#include "channel_protocol.h"
#include "tervex_sim.h"
#include "tests/FormControls.h"
#include "tests/TimerTick.h"

namespace {

// The panel's side: asks for the state, reads the whole reply, asks again.
class BusyPanel {
public:
    explicit BusyPanel(const std::string &path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        connected = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        timeval wait{.tv_sec = 0, .tv_usec = 200000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        worker_ = std::thread([this] { run(); });
    }
    ~BusyPanel() {
        stop_ = true;
        worker_.join();
        ::close(fd_);
    }
    BusyPanel(const BusyPanel &) = delete;
    BusyPanel &operator=(const BusyPanel &) = delete;

    bool connected = false;
    std::atomic<uint64_t> replies{0};

private:
    void run() {
        const std::string request = tervex::channelStateRequest();
        std::string received;
        char block[8192];
        while (!stop_) {
            if (send(fd_, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
                return;
            }
            while (!stop_ && received.find('\n') == std::string::npos) {
                const auto count = recv(fd_, block, sizeof block, 0);
                if (count > 0) {
                    received.append(block, static_cast<std::size_t>(count));
                }
            }
            received.erase(0, received.find('\n') + 1);
            ++replies;
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

void PollTickWithPanel(benchmark::State &state) {
    const auto form = quietWindow();
    giveLog(*form, form->selectedCard(), kSmallLog);
    const FormControls ui(*form);
    ui.DICheck->setChecked(true);
    ui.ADCCheck->setChecked(true);
    paintPending();
    const std::string path = "/tmp/wdg-bench-" + std::to_string(getpid()) + ".sock";
    const std::string problem = tervex_sim::setChannelPath(path);
    if (!problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    {
        BusyPanel panel(path);
        if (!panel.connected) {
            state.SkipWithError("the panel could not connect");
        }
        for (auto _ : state) {
            deliverTick(ui.PollTime);
            paintPending();
        }
        // A panel asks ten times a second; this one asks as fast as the replies come.
        state.counters["state_replies_per_second"] =
            benchmark::Counter(static_cast<double>(panel.replies), benchmark::Counter::kIsRate);
    }
    tervex_sim::setChannelPath("");
}

BENCHMARK(PollTickWithPanel)->Unit(benchmark::kMicrosecond);

} // namespace
