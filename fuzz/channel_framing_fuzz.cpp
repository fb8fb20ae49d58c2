// Fuzz target of the live channel's framing, over its real socket: one to three tools send the
// input's bytes in pieces cut where the input says, then end their input. Every tool must get
// exactly one reply or refusal per complete line it sent that is not blank (a line over the
// limit is refused once, also one that never ends), event lines aside, and then an orderly end
// of the stream; every refusal must name its place and a reason.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "channel_protocol.h"
#include "fuzz_rules.h"
#include "tervex_sim.h"

namespace {

using fuzz_rules::broken;

// Lines per input: each state reply waits for the channel's share of the library's lock (about
// 20 ms in this build), so that more would make an input slow without finding more.
constexpr std::size_t kMaxLines = 64;

std::string &channelPath() {
    static std::string path = "/tmp/wdg-framing-fuzz-" + std::to_string(getpid()) + ".sock";
    return path;
}

int connectTool() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    channelPath().copy(address.sun_path, sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        broken("the channel takes a tool", channelPath());
    }
    timeval wait{.tv_sec = 5, .tv_usec = 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    return fd;
}

void sendAll(int fd, std::string_view piece) {
    while (!piece.empty()) {
        const auto count = send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR) {
            broken("the channel takes what a tool sends", std::strerror(errno));
        }
        piece.remove_prefix(count > 0 ? static_cast<std::size_t>(count) : 0);
    }
}

// How many lines of `sent` the channel answers: each complete line that is too long or not
// blank (spaces and tabs, before an optional CR), and a last one without its line end if it is
// too long.
std::size_t answeredLines(std::string_view sent) {
    std::size_t answered = 0;
    for (std::size_t end; (end = sent.find('\n')) != std::string_view::npos;) {
        std::string_view line = sent.substr(0, end);
        sent.remove_prefix(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const bool blank = line.find_first_not_of(" \t") == std::string_view::npos;
        answered += line.size() > tervex::kChannelLineMaxBytes || !blank ? 1 : 0;
    }
    if (sent.ends_with('\r')) {
        sent.remove_suffix(1);
    }
    return answered + (sent.size() > tervex::kChannelLineMaxBytes ? 1 : 0);
}

// Reads to the end of the stream; the lines that are not events, checked.
std::size_t repliesUntilTheEnd(int fd) {
    std::string received;
    char block[65536];
    for (;;) {
        const auto count = recv(fd, block, sizeof block, 0);
        if (count == 0) {
            break;
        }
        if (count < 0 && errno == EINTR) {
            continue; // libFuzzer's timer
        }
        if (count < 0) {
            broken("the stream ends in order, in time", std::strerror(errno));
        }
        received.append(block, static_cast<std::size_t>(count));
    }
    if (!received.empty() && !received.ends_with('\n')) {
        broken("every line the channel sends ends", received);
    }
    std::size_t replies = 0;
    for (std::size_t start = 0, end; (end = received.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const auto line = nlohmann::json::parse(received.substr(start, end - start));
        if (line.contains(tervex::kKeyEvent)) {
            continue;
        }
        ++replies;
        if (line.contains(tervex::kKeyError)) {
            fuzz_rules::checkRefusal(line[tervex::kKeyError].get<std::string>(), {});
        } else if (!line.contains(tervex::kKeyReply)) {
            broken("a line is a reply, a refusal or an event", line.dump());
        }
    }
    return replies;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    unsetenv("TERVEX_SIM_CONFIG");
    unsetenv("TERVEX_SIM_TRACE");
    setenv(tervex::kChannelVariable, tervex::kChannelOff, 1);
    if (const auto problem = tervex_sim::setChannelPath(channelPath()); !problem.empty()) {
        broken("the channel listens", problem);
    }
    std::atexit([] { tervex_sim::setChannelPath(""); });
    return 0;
}

// The first byte gives the number of tools; then each piece is a byte naming its tool, a byte
// giving its length, and its bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t tools = 1 + data[0] % 3;
    std::vector<int> fds;
    std::vector<std::string> sent(tools);
    for (std::size_t i = 0; i < tools; ++i) {
        fds.push_back(connectTool());
    }
    std::size_t lines = 0;
    for (std::size_t at = 1; at + 2 <= size && lines < kMaxLines;) {
        const std::size_t tool = data[at] % tools;
        std::string_view piece(reinterpret_cast<const char *>(data + at + 2),
                               std::min<std::size_t>(data[at + 1], size - at - 2));
        at += 2 + piece.size();
        // Cut after the last line allowed.
        for (std::size_t end = 0;
             lines < kMaxLines && (end = piece.find('\n', end)) != std::string_view::npos; ++end) {
            if (++lines == kMaxLines) {
                piece = piece.substr(0, end + 1);
            }
        }
        sendAll(fds[tool], piece);
        sent[tool].append(piece);
    }
    for (const int fd : fds) {
        shutdown(fd, SHUT_WR);
    }
    for (std::size_t i = 0; i < tools; ++i) {
        const std::size_t replies = repliesUntilTheEnd(fds[i]);
        if (replies != answeredLines(sent[i])) {
            broken("each line is answered once",
                   std::to_string(replies) + " replies to " +
                       nlohmann::json(sent[i]).dump(-1, ' ', false,
                                                    nlohmann::json::error_handler_t::replace));
        }
        ::close(fds[i]);
    }
    return 0;
}
