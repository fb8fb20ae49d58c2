// A tool that floods the card library's live channel from threads of its own: it sends state
// requests as fast as the socket takes them and reads every reply, or none. For the channel's
// fairness tests and benchmark.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class ChannelFlood {
public:
    enum class Reads { Everything, Nothing };

    ChannelFlood(const std::string &path, Reads reads) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        sender_ = std::thread([this] { send(); });
        if (reads == Reads::Everything) {
            reader_ = std::thread([this] { read(); });
        }
    }
    ~ChannelFlood() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        sender_.join();
        if (reader_.joinable()) {
            reader_.join();
        }
        ::close(fd_);
    }
    ChannelFlood(const ChannelFlood &) = delete;
    ChannelFlood &operator=(const ChannelFlood &) = delete;

    bool connected() const { return connected_; }
    uint64_t bytesRead() const { return read_; }

private:
    void send() {
        std::string lines;
        for (int i = 0; i < 64; ++i) {
            lines += "{\"get\":\"state\"}\n";
        }
        while (!stop_ && ::send(fd_, lines.data(), lines.size(), MSG_NOSIGNAL) > 0) {
        }
    }
    void read() {
        char block[65536];
        for (ssize_t count; !stop_ && (count = recv(fd_, block, sizeof block, 0)) > 0;) {
            read_ += static_cast<uint64_t>(count);
        }
    }

    int fd_ = -1;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> read_{0};
    std::thread sender_;
    std::thread reader_;
};
