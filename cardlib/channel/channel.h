// The live channel's socket: a Unix stream socket that tools of the same user connect to. A
// thread of its own waits for them, so that the program's calls pay nothing for it; it touches
// the cards only through the answer it is given, which takes the library's lock. It carries JSON
// lines; what they mean is the caller's business (channel_answer.h).
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "channel_hook.h"

namespace tervex {

// An error reply: {"error": text}.
std::string channelErrorLine(std::string_view text);

// $XDG_RUNTIME_DIR/wdg-sample/virtual-card-<pid>.sock, in a directory that listen() keeps
// private (0700); empty (off) without a runtime directory.
std::string defaultChannelPath();

class Channel : public ChannelHook {
public:
    // The reply line to one received line (without its line end), or std::nullopt while the
    // cards are busy: the line is then offered again a moment later. It must never wait for the
    // cards, so that listen() and close() may stop the thread while holding them.
    using Answer = std::function<std::optional<std::string>(std::string_view line)>;

    Channel();
    ~Channel() override;
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // Set once, before the first listen().
    void answerWith(Answer answer) { answer_ = std::move(answer); }
    // Listens at `path` from now on, after closing what was open; empty only closes. Returns ""
    // or why it cannot listen (then the channel is off).
    std::string listen(const std::string &path) override;
    std::string path() const override { return path_; }
    // Connections of other users are refused with an error line.
    void setUser(uid_t uid) override { user_ = uid; }

    // Queues `line` for every connected client; costs nothing while none is connected.
    void broadcast(std::string_view line);

private:
    struct Client {
        int fd = -1;
        std::string received;
        std::string unsent;
        bool skippingLine = false; // the rest of an oversized line is dropped
    };

    void close();
    void run();
    void acceptWaiting();
    // Hands what broadcast() queued to every client.
    void deliverBroadcasts();
    // False when the client has gone or broke the rules and is to be dropped; `busy` is set
    // when a line waits for the cards.
    bool receive(Client &client, bool &busy);
    // Answers the complete lines received; false when one waits for the cards.
    bool answerLines(Client &client);
    bool flush(Client &client);

    Answer answer_;
    int listener_ = -1;
    int wake_ = -1; // an eventfd that wakes the thread for broadcasts and the stop
    std::string path_;
    dev_t device_ = 0; // the socket file this channel created, so that only it is removed
    ino_t inode_ = 0;
    std::atomic<uid_t> user_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> anyClient_{false};
    std::vector<Client> clients_; // the thread's own while it runs
    std::mutex broadcastMutex_;
    std::string broadcasts_;
};

} // namespace tervex
