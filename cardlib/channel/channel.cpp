#include "channel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

using namespace std::chrono_literals;

constexpr int kBacklog = 8;
constexpr std::size_t kReceiveBlock = 4096;
// How soon a line that waited for the cards is offered again.
constexpr auto kBusyRetry = 1ms;
// The channel holds the library's lock at most a twentieth of the time: after a pass whose
// answers held it for d in all, the next pass that takes it waits 19 d, and at least
// kMinLockGap.
constexpr int kLockGapFactor = 19;
constexpr auto kMinLockGap = 500us;
// What is read and thrown away from a client that is closed, so that it sees an orderly end
// of the stream (unread data would reset it) without the thread waiting on it.
constexpr std::size_t kMaxDrainedOnClose = std::size_t{64} * 1024;
// How long a closed connection waits for the client's end, and how many may wait at once.
constexpr auto kLingerFor = 1s;
constexpr std::size_t kMaxLingering = 64;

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
    const UniqueFd probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!probe.valid()) {
        return reason("socket");
    }
    const bool live =
        connect(probe.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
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

// Reads and throws away what the client sent, which would otherwise reset the connection at
// its close; false once the client has ended or failed.
bool drain(const UniqueFd &fd) {
    char block[kReceiveBlock];
    for (std::size_t drained = 0; drained < kMaxDrainedOnClose;) {
        const auto count = recv(fd.get(), block, sizeof block, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        if (count < 0) {
            return true;
        }
        drained += static_cast<std::size_t>(count);
    }
    return true;
}

// Ends a connection at once: what was sent is read before the end of the stream.
void closeNow(const UniqueFd &fd) {
    shutdown(fd.get(), SHUT_WR);
    drain(fd);
}

// `text` without the CR of a CR LF line end.
std::string_view withoutCr(std::string_view text) {
    if (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

std::string channelErrorLine(std::string_view text) {
    return traceLineText({{kKeyError, text}});
}

std::string configuredChannelPath() {
    return channelPlace(std::getenv(kChannelVariable), std::getenv(kRuntimeVariable), getpid())
        .path;
}

std::string defaultChannelPath() {
    return channelPlace(nullptr, std::getenv(kRuntimeVariable), getpid()).path;
}

Channel::Channel() : user_(geteuid()) {}

Channel::~Channel() {
    close();
}

std::string Channel::listen(const std::string &path) {
    if (listener_.valid() && owner_ != getpid()) {
        // A forked child: the socket, its file and its thread are the parent's.
        return path.empty() ? std::string()
                            : "the live channel belongs to process " + std::to_string(owner_);
    }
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
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return reason("socket");
    }
    // The socket file is made readable and writable by this user only before it listens (the
    // process's umask is not touched: other threads may be creating files). Until then nobody
    // can connect, and the peer check refuses other users anyway.
    const bool bound =
        bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    struct stat info {};
    if (!bound || chmod(path.c_str(), 0600) != 0 || ::listen(fd.get(), kBacklog) != 0 ||
        stat(path.c_str(), &info) != 0) {
        return reason(path);
    }
    UniqueFd wake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.valid()) {
        auto problem = reason("eventfd");
        fd.reset();
        unlink(path.c_str());
        return problem;
    }
    listener_ = std::move(fd);
    wake_ = std::move(wake);
    owner_ = getpid();
    path_ = path;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    thread_ = std::thread([this] { run(); });
    return {};
}

void Channel::close() {
    if (!listener_.valid()) {
        return;
    }
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const auto woken = write(wake_.get(), &one, sizeof one);
    thread_.join();
    stopping_ = false;
    for (const auto &client : clients_) {
        closeNow(client.fd);
    }
    clients_.clear();
    lingering_.clear();
    anyClient_ = false;
    broadcasts_.clear();
    listener_.reset();
    wake_.reset();
    struct stat info {};
    if (lstat(path_.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_) {
        unlink(path_.c_str());
    }
    path_.clear();
}

namespace {

bool hasLine(const std::string &received) {
    return received.find('\n') != std::string::npos;
}

} // namespace

void Channel::closeInOrder(UniqueFd fd) {
    shutdown(fd.get(), SHUT_WR);
    if (drain(fd) && lingering_.size() < kMaxLingering) {
        lingering_.push_back({std::move(fd), Clock::now() + kLingerFor});
    }
}

void Channel::drainLingering() {
    const auto now = Clock::now();
    std::erase_if(lingering_, [now](const Lingering &closed) {
        return now >= closed.until || !drain(closed.fd);
    });
}

void Channel::run() {
    std::vector<pollfd> waiting;
    while (!stopping_) {
        waiting.assign({{listener_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}});
        for (const auto &client : clients_) {
            short events = client.unsent.empty() ? 0 : POLLOUT;
            if (client.unsent.empty() && !client.inputEnded && !hasLine(client.received)) {
                events |= POLLIN;
            }
            // A client with nothing to wait for is left out, or its hang-up would wake the
            // thread again and again.
            waiting.push_back({events != 0 ? client.fd.get() : -1, events, 0});
        }
        for (const auto &closed : lingering_) {
            waiting.push_back({closed.fd.get(), POLLIN, 0});
        }
        const auto timeout = wait();
        timespec pause{};
        if (timeout) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout).count();
            pause = {.tv_sec = ns / 1'000'000'000, .tv_nsec = ns % 1'000'000'000};
        }
        if (ppoll(waiting.data(), waiting.size(), timeout ? &pause : nullptr, nullptr) < 0 &&
            errno != EINTR) {
            return;
        }
        // Only what poll found ready is read: a refused accept costs the kernel a socket made
        // and freed again, at every reply.
        if ((waiting[1].revents & POLLIN) != 0) {
            uint64_t wakes = 0;
            [[maybe_unused]] const auto drained = read(wake_.get(), &wakes, sizeof wakes);
        }
        if (stopping_) {
            return;
        }
        drainLingering();
        // New clients first, so that one that connected before a broadcast receives it.
        if ((waiting[0].revents & POLLIN) != 0) {
            acceptWaiting();
        }
        deliverBroadcasts();
        // One pass: at most one line of each client, each reply sent as it is made.
        sharedState_.reset();
        passMayLock_ = Clock::now() >= nextLock_;
        passHeld_ = Clock::duration::zero();
        passBusy_ = false;
        for (auto &client : clients_) {
            send(client);
            receive(client);
            answerOne(client);
            // The reply leaves at once, not after another wait for the socket.
            send(client);
        }
        if (passBusy_) {
            nextLock_ = Clock::now() + kBusyRetry;
        } else if (passHeld_ > Clock::duration::zero()) {
            nextLock_ =
                Clock::now() + std::max<Clock::duration>(kMinLockGap, passHeld_ * kLockGapFactor);
        }
        for (std::size_t i = clients_.size(); i-- > 0;) {
            Client &client = clients_[i];
            const bool done =
                client.inputEnded && client.unsent.empty() && !hasLine(client.received);
            if (client.gone || !client.dropped.empty() || done) {
                if (!client.dropped.empty()) {
                    sendNow(client.fd.get(), channelErrorLine(client.dropped));
                }
                closeInOrder(std::move(client.fd));
                clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        anyClient_ = !clients_.empty();
    }
}

std::optional<Channel::Clock::duration> Channel::wait() const {
    const bool lineWaits = std::any_of(clients_.begin(), clients_.end(), [](const Client &c) {
        return c.unsent.empty() && c.dropped.empty() && !c.gone && hasLine(c.received);
    });
    std::optional<Clock::time_point> until;
    if (lineWaits) {
        until = nextLock_;
    }
    // A closed connection whose client never ends is let go at its time.
    for (const auto &closed : lingering_) {
        until = std::min(until.value_or(closed.until), closed.until);
    }
    if (!until) {
        return std::nullopt;
    }
    return std::max(Clock::duration::zero(), *until - Clock::now());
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
    [[maybe_unused]] const auto woken = write(wake_.get(), &one, sizeof one);
}

void Channel::deliverBroadcasts() {
    std::string lines;
    {
        const std::lock_guard lock(broadcastMutex_);
        lines.swap(broadcasts_);
    }
    if (lines.empty()) {
        return;
    }
    for (auto &client : clients_) {
        if (!client.unsent.empty() && client.unsent.size() + lines.size() > kMaxUnsent) {
            drop(client, "dropped: the tool left more than " + std::to_string(kMaxUnsent) +
                             " bytes unread");
        } else if (client.dropped.empty()) {
            client.unsent += lines;
        }
    }
}

void Channel::acceptWaiting() {
    for (;;) {
        UniqueFd fd(accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            return;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        const uid_t user = user_;
        if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != user) {
            sendNow(fd.get(), channelErrorLine("refused: this channel serves user " +
                                               std::to_string(user) + " only"));
            closeInOrder(std::move(fd));
        } else if (clients_.size() >= kMaxClients) {
            sendNow(fd.get(), channelErrorLine("refused: " + std::to_string(kMaxClients) +
                                               " tools are connected already"));
            closeInOrder(std::move(fd));
        } else {
            Client client;
            client.fd = std::move(fd);
            clients_.push_back(std::move(client));
            anyClient_ = true;
        }
    }
}

// Reads one block while the client has no complete line waiting and nothing unsent: a client
// that does not read its replies is not read either.
void Channel::receive(Client &client) {
    if (!client.unsent.empty() || client.inputEnded || client.gone || !client.dropped.empty() ||
        hasLine(client.received)) {
        return;
    }
    char block[kReceiveBlock];
    const auto count = recv(client.fd.get(), block, sizeof block, MSG_DONTWAIT);
    if (count == 0) {
        client.inputEnded = true;
        return;
    }
    if (count < 0) {
        client.gone = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        return;
    }
    client.received.append(block, static_cast<std::size_t>(count));
    if (client.skippingLine) {
        const auto end = client.received.find('\n');
        client.received.erase(0, end == std::string::npos ? std::string::npos : end + 1);
        client.skippingLine = end == std::string::npos;
    }
    // A line is too long once it has more bytes than allowed before its line end; a CR at the
    // end may be the first half of one.
    if (!client.skippingLine && !hasLine(client.received) &&
        withoutCr(client.received).size() > kChannelLineMaxBytes) {
        client.unsent += channelErrorLine(channelLineTooLong());
        client.received.clear();
        client.skippingLine = true;
    }
}

void Channel::answerOne(Client &client) {
    while (client.unsent.empty() && client.dropped.empty() && !client.gone) {
        const auto end = client.received.find('\n');
        if (end == std::string::npos) {
            break;
        }
        const std::string_view line = withoutCr(std::string_view(client.received).substr(0, end));
        // Blank lines are skipped; one over the limit is refused however it is made.
        if (line.size() <= kChannelLineMaxBytes &&
            line.find_first_not_of(" \t") == std::string_view::npos) {
            client.received.erase(0, end + 1);
            continue;
        }
        auto reply = replyTo(line);
        if (!reply) {
            break;
        }
        client.received.erase(0, end + 1);
        // The events the answer caused come before the reply.
        deliverBroadcasts();
        client.unsent += *reply;
        break;
    }
    send(client);
}

void Channel::send(Client &client) {
    while (!client.unsent.empty() && !client.gone) {
        const auto sent = ::send(client.fd.get(), client.unsent.data(), client.unsent.size(),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            client.gone = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
            return;
        }
        client.unsent.erase(0, static_cast<std::size_t>(sent));
    }
}

std::optional<std::string> Channel::replyTo(std::string_view line) {
    const ChannelMessage message = parseChannelMessage(line);
    if (!message.error.empty()) {
        return channelErrorLine(message.error);
    }
    const bool state = message.kind == ChannelMessage::Kind::State;
    if (state && sharedState_) {
        return sharedState_;
    }
    if (!passMayLock_) {
        return std::nullopt;
    }
    const auto start = Clock::now();
    const auto reply = answer_(message);
    if (!reply) {
        passBusy_ = true;
        passMayLock_ = false;
        return std::nullopt;
    }
    passHeld_ += Clock::now() - start;
    std::string text = *reply + '\n';
    if (state) {
        sharedState_ = text;
    } else {
        sharedState_.reset();
    }
    return text;
}

void Channel::drop(Client &client, std::string why) {
    std::fprintf(stderr, "tervex-sim: live channel: %s\n", why.c_str());
    client.dropped = std::move(why);
    client.unsent.clear();
}

} // namespace tervex
