// A tool's end of the card library's live channel, for tests in the library's own process. The
// channel's thread answers while the test goes on, so a test that wants a change in effect
// waits for its reply first.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tervex.h"
#include "tervex_sim.h"

class ChannelClient {
public:
    explicit ChannelClient(const std::string &path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        EXPECT_TRUE(connected_) << path << ": " << std::strerror(errno);
        // The channel's thread answers at once: a short wait is plenty.
        timeval wait{.tv_sec = 2, .tv_usec = 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~ChannelClient() { ::close(fd_); }
    ChannelClient(const ChannelClient &) = delete;
    ChannelClient &operator=(const ChannelClient &) = delete;

    void send(std::string_view text) const {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }

    // The next line the channel sent, without its line end; "" at the end of the stream or
    // when nothing came within the wait.
    std::string readLine() {
        for (;;) {
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            char block[4096];
            const auto count = recv(fd_, block, sizeof block, 0);
            if (count <= 0) {
                return {};
            }
            buffer_.append(block, static_cast<std::size_t>(count));
        }
    }

    // The next line that is not an event; the events before it are kept in events().
    nlohmann::json reply() {
        for (std::string line = readLine(); !line.empty(); line = readLine()) {
            auto json = nlohmann::json::parse(line);
            if (!json.contains("event")) {
                return json;
            }
            events_.push_back(line);
        }
        return nullptr;
    }

    // Sends one line and gives its reply.
    nlohmann::json ask(std::string_view message) {
        send(std::string(message) + "\n");
        return reply();
    }

    const std::vector<std::string> &events() const { return events_; }
    // Whether the library closed the connection (after what it sent was read).
    bool closedByLibrary() {
        char byte = 0;
        const auto count = recv(fd_, &byte, 1, 0);
        EXPECT_LE(count, 0) << "unexpected data: " << byte;
        return count == 0 || (count < 0 && errno == ECONNRESET);
    }
    // Whether the stream ended in order, with an end of stream rather than a reset.
    bool endedInOrder() {
        char byte = 0;
        const auto count = recv(fd_, &byte, 1, 0);
        EXPECT_EQ(count, 0) << (count > 0 ? std::string("unexpected data: ") + byte
                                          : std::string(std::strerror(errno)));
        return count == 0;
    }
    // Ends what this tool sends; the channel answers what came before.
    void endInput() const { shutdown(fd_, SHUT_WR); }
    int fd() const { return fd_; }

    bool connected() const { return connected_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
    std::vector<std::string> events_;
};

// `Base` with the library's channel at a fresh path for each case, opened once the shared
// reset has run (which switches it off again and takes this user's connections only).
template <class Base> class WithChannel : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        path_ = ::testing::TempDir() + "wdg-channel-" + std::to_string(getpid()) + ".sock";
        ASSERT_EQ(tervex_sim::setChannelPath(path_), "");
    }
    void TearDown() override {
        tervex_sim::setChannelPath("");
        Base::TearDown();
    }

    const std::string &channelPath() const { return path_; }

private:
    std::string path_;
};
