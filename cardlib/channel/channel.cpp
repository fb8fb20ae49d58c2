#include "channel.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "channel_protocol.h"
#include "trace.h"

namespace tervex {
namespace {

constexpr int kBacklog = 8;
constexpr std::size_t kMaxClients = 8;
// A client that lets this much pile up unread is dropped rather than slowing the program.
constexpr std::size_t kMaxUnsent = std::size_t{1024} * 1024;
constexpr std::size_t kReceiveBlock = 4096;
// How soon a line that waited for the cards is offered again.
constexpr int kBusyRetryMs = 1;

std::string reason(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

bool fitsAddress(const std::string &path, sockaddr_un &address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// A directory that only this user may enter, created when missing.
std::string privateDirectory(const std::string &directory) {
    if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
        return reason("cannot create " + directory);
    }
    return channelFolderProblem(directory, geteuid());
}

// Clears the way for a new socket at `path`: a socket left by a program that has ended is
// removed; a live one or anything else is kept.
std::string clearStaleSocket(const std::string &path, const sockaddr_un &address) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno == ENOENT ? std::string() : reason(path);
    }
    if (!S_ISSOCK(info.st_mode)) {
        return path + " exists and is not a socket";
    }
    const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return reason("socket");
    }
    const bool live =
        connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    if (live) {
        return path + " is in use by another program";
    }
    if (unlink(path.c_str()) != 0) {
        return reason("cannot remove stale " + path);
    }
    return {};
}

void sendNow(int fd, std::string_view line) {
    [[maybe_unused]] const auto sent =
        send(fd, line.data(), line.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

} // namespace

std::string channelErrorLine(std::string_view text) {
    return traceLineText({{"error", text}});
}

std::string configuredChannelPath() {
    if (const char *chosen = std::getenv("TERVEX_SIM_CHANNEL")) {
        const std::string_view path = chosen;
        return path == "off" ? std::string() : std::string(path);
    }
    return defaultChannelPath();
}

std::string defaultChannelPath() {
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime == '\0') {
        return {};
    }
    return channelFolderIn(runtime) + "/" + channelSocketName(getpid());
}

Channel::Channel() : user_(geteuid()) {}

Channel::~Channel() {
    close();
}

std::string Channel::listen(const std::string &path) {
    close();
    if (path.empty()) {
        return {};
    }
    sockaddr_un address{};
    if (!fitsAddress(path, address)) {
        return path + ": longer than a socket path may be";
    }
    if (path == defaultChannelPath()) {
        if (auto problem = privateDirectory(path.substr(0, path.rfind('/'))); !problem.empty()) {
            return problem;
        }
    }
    if (auto problem = clearStaleSocket(path, address); !problem.empty()) {
        return problem;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return reason("socket");
    }
    // The socket file is made readable and writable by this user only before it listens (the
    // process's umask is not touched: other threads may be creating files). Until then nobody
    // can connect, and the peer check refuses other users anyway.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    struct stat info {};
    if (!bound || chmod(path.c_str(), 0600) != 0 || ::listen(fd, kBacklog) != 0 ||
        stat(path.c_str(), &info) != 0) {
        auto problem = reason(path);
        ::close(fd);
        return problem;
    }
    const int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake < 0) {
        auto problem = reason("eventfd");
        ::close(fd);
        unlink(path.c_str());
        return problem;
    }
    listener_ = fd;
    wake_ = wake;
    path_ = path;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    thread_ = std::thread([this] { run(); });
    return {};
}

void Channel::close() {
    if (listener_ < 0) {
        return;
    }
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const auto woken = write(wake_, &one, sizeof one);
    thread_.join();
    stopping_ = false;
    for (const auto &client : clients_) {
        ::close(client.fd);
    }
    clients_.clear();
    anyClient_ = false;
    broadcasts_.clear();
    ::close(listener_);
    ::close(wake_);
    listener_ = -1;
    wake_ = -1;
    struct stat info {};
    if (lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
        unlink(path_.c_str());
    }
    path_.clear();
}

void Channel::run() {
    bool busy = false;
    std::vector<pollfd> waiting;
    while (!stopping_) {
        waiting.assign({{listener_, POLLIN, 0}, {wake_, POLLIN, 0}});
        for (const auto &client : clients_) {
            const short events = client.unsent.empty() ? POLLIN : POLLIN | POLLOUT;
            waiting.push_back({client.fd, events, 0});
        }
        if (poll(waiting.data(), waiting.size(), busy ? kBusyRetryMs : -1) < 0 && errno != EINTR) {
            return;
        }
        uint64_t wakes = 0;
        [[maybe_unused]] const auto drained = read(wake_, &wakes, sizeof wakes);
        if (stopping_) {
            return;
        }
        // New clients first, so that one that connected before a broadcast receives it.
        acceptWaiting();
        deliverBroadcasts();
        busy = false;
        for (std::size_t i = clients_.size(); i-- > 0;) {
            if (!receive(clients_[i], busy) || !flush(clients_[i])) {
                ::close(clients_[i].fd);
                clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        anyClient_ = !clients_.empty();
    }
}

void Channel::broadcast(std::string_view line) {
    if (!anyClient_) {
        return;
    }
    {
        const std::lock_guard lock(broadcastMutex_);
        broadcasts_ += line;
    }
    const uint64_t one = 1;
    [[maybe_unused]] const auto woken = write(wake_, &one, sizeof one);
}

void Channel::deliverBroadcasts() {
    std::string lines;
    {
        const std::lock_guard lock(broadcastMutex_);
        lines.swap(broadcasts_);
    }
    for (auto &client : clients_) {
        client.unsent += lines;
    }
}

void Channel::acceptWaiting() {
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        const uid_t user = user_;
        if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != user) {
            sendNow(fd, channelErrorLine("refused: this channel serves user " +
                                         std::to_string(user) + " only"));
            ::close(fd);
        } else if (clients_.size() >= kMaxClients) {
            sendNow(fd, channelErrorLine("refused: " + std::to_string(kMaxClients) +
                                         " tools are connected already"));
            ::close(fd);
        } else {
            Client client;
            client.fd = fd;
            clients_.push_back(std::move(client));
            anyClient_ = true;
        }
    }
}

bool Channel::receive(Client &client, bool &busy) {
    char block[kReceiveBlock];
    for (;;) {
        // What waited for the cards goes first; while a line still waits, the rest stays in the
        // socket.
        if (!answerLines(client)) {
            busy = true;
            return true;
        }
        if (client.unsent.size() > kMaxUnsent) {
            return false;
        }
        const auto count = recv(client.fd, block, sizeof block, MSG_DONTWAIT);
        if (count == 0) {
            return false;
        }
        if (count < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
        client.received.append(block, static_cast<std::size_t>(count));
    }
}

bool Channel::answerLines(Client &client) {
    std::size_t start = 0;
    bool answered = true;
    for (std::size_t end; (end = client.received.find('\n', start)) != std::string::npos;
         start = end + 1) {
        if (client.skippingLine) {
            client.skippingLine = false;
            continue;
        }
        std::string_view line(client.received.data() + start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) {
            continue;
        }
        auto reply = answer_(line);
        if (!reply) {
            answered = false;
            break;
        }
        // The events the answer caused come before the reply.
        deliverBroadcasts();
        client.unsent += *reply;
    }
    client.received.erase(0, start);
    if (answered && client.received.size() > kChannelLineMaxBytes) {
        if (!client.skippingLine) {
            client.unsent += channelErrorLine(channelLineTooLong());
        }
        client.skippingLine = true;
        client.received.clear();
    }
    return answered;
}

bool Channel::flush(Client &client) {
    while (!client.unsent.empty()) {
        const auto sent = send(client.fd, client.unsent.data(), client.unsent.size(),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) &&
                   client.unsent.size() <= kMaxUnsent;
        }
        client.unsent.erase(0, static_cast<std::size_t>(sent));
    }
    return true;
}

} // namespace tervex
