// The live channel's socket: a Unix stream socket that tools of the same user connect to. A
// thread of its own serves them, fairly and without holding the program up: one line of each
// client per pass, each reply sent as it is made, a client's next line only once its last reply
// is on its way, and the library's lock taken for one answer at a time and for a small share
// of the time. It carries JSON lines; what they mean is the caller's business
// (channel_answer.h).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "channel_hook.h"
#include "channel_message.h"
#include "trace.h"
#include "unique_fd.h"

namespace tervex {

// An error reply: {"error": text}.
std::string channelErrorLine(std::string_view text);

// $XDG_RUNTIME_DIR/wdg-sample/virtual-card-<pid>.sock, in a directory that listen() keeps
// private (0700); empty (off) without a runtime directory.
std::string defaultChannelPath();

class Channel : public ChannelHook {
public:
    // The reply line (without its end) to one accepted message, or std::nullopt while the cards
    // are busy: the message is then offered again a moment later. It must never wait for the
    // cards, so that listen() and close() may stop the thread while holding them.
    using Answer = std::function<std::optional<std::string>(const ChannelMessage &message)>;

    // A client that leaves this much unread behind a reply is dropped.
    static constexpr std::size_t kMaxUnsent = std::size_t{256} * 1024;
    static constexpr std::size_t kMaxClients = 8;

    Channel();
    ~Channel() override;
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // Set once, before the first listen().
    void answerWith(Answer answer) { answer_ = std::move(answer); }
    std::string listen(const std::string &path) override;
    std::string path() const override { return path_; }
    // Connections of other users are refused with an error line.
    void setUser(uid_t uid) override { user_ = uid; }

    // Queues `line` for every connected client; costs nothing while none is connected.
    void broadcast(std::string_view line);

private:
    using Clock = std::chrono::steady_clock;

    struct Client {
        UniqueFd fd;
        std::string received;      // what came after the last line taken, at most about one line
        std::string unsent;        // replies and events the socket had no room for yet
        bool skippingLine = false; // the rest of an over-long line is dropped
        bool inputEnded = false;   // its lines are answered, then it is closed
        bool gone = false;         // the connection broke
        std::string dropped;       // why it is dropped, once it is
    };

    void close();
    void run();
    // How long the next poll may wait (std::nullopt: until something happens).
    std::optional<Clock::duration> wait() const;
    void acceptWaiting();
    // Hands what broadcast() queued to every client.
    void deliverBroadcasts();
    void receive(Client &client);
    // Answers one line of `client` when it has one and its last reply has gone.
    void answerOne(Client &client);
    // Sends what the socket takes of what is unsent.
    void send(Client &client);
    // The reply to one line; std::nullopt while it must wait for the cards.
    std::optional<std::string> replyTo(std::string_view line);
    void drop(Client &client, std::string why);
    // Ends a connection in order: after shutdown, what the client still sends is read and
    // thrown away until it closes (or a second passes), so that a request it wrote after our
    // last line cannot reset the connection and cost it the lines it has not read yet.
    void closeInOrder(UniqueFd fd);
    void drainLingering();

    struct Lingering {
        UniqueFd fd;
        Clock::time_point until;
    };

    Answer answer_;
    UniqueFd listener_;
    UniqueFd wake_; // an eventfd that wakes the thread for broadcasts and the stop
    std::string path_;
    pid_t owner_ = 0;  // the process that listens: a forked child leaves its socket alone
    dev_t device_ = 0; // the socket file this channel created, so that only it is removed
    ino_t inode_ = 0;
    std::atomic<uid_t> user_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> anyClient_{false};
    std::vector<Client> clients_;      // the thread's own while it runs
    std::vector<Lingering> lingering_; // closed for sending, waiting for the client's end
    std::mutex broadcastMutex_;
    std::string broadcasts_;
    // The thread's own: when a pass may take the library's lock again; whether this pass may,
    // how long it held it and whether it found it taken; the state reply of this pass that
    // the clients asking in it share.
    Clock::time_point nextLock_{};
    bool passMayLock_ = false;
    Clock::duration passHeld_{};
    bool passBusy_ = false;
    std::optional<std::string> sharedState_;
};

} // namespace tervex
