// The live channel's socket: a Unix stream socket that tools of the same user connect to, served
// without blocking and without a thread of its own from inside the library's calls. It carries
// JSON lines; what they mean is the caller's business (channel_answer.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tervex {

// An error reply: {"error": text}.
std::string channelErrorLine(std::string_view text);

// Where the channel listens: TERVEX_SIM_CHANNEL names a path, or "off" (or nothing) switches it
// off; unset, the default path.
std::string configuredChannelPath();
// $XDG_RUNTIME_DIR/wdg-sample/virtual-card-<pid>.sock, in a directory that listen() keeps
// private (0700); empty (off) without a runtime directory.
std::string defaultChannelPath();

class Channel {
public:
    // The reply line to one received line (without its line end).
    using Answer = std::function<std::string(std::string_view line)>;

    Channel();
    ~Channel();
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // Listens at `path` from now on, after closing what was open; empty only closes. Returns ""
    // or why it cannot listen (then the channel is off).
    std::string listen(const std::string &path);
    const std::string &path() const { return path_; }
    // Connections of other users are refused with an error line.
    void setUser(uid_t uid) { user_ = uid; }

    // Takes new connections, answers each complete line that arrived and sends what is queued.
    // While nobody is connected this is one accept() that finds nobody.
    void serve(const Answer &answer);
    // Queues `line` for every connected client.
    void broadcast(std::string_view line);

private:
    struct Client {
        int fd = -1;
        std::string received;
        std::string unsent;
        bool skippingLine = false; // the rest of an oversized line is dropped
    };

    void close();
    void acceptWaiting();
    // False when the client has gone or broke the rules and is to be dropped.
    bool receive(Client &client, const Answer &answer);
    bool flush(Client &client);

    int listener_ = -1;
    std::string path_;
    dev_t device_ = 0; // the socket file this channel created, so that only it is removed
    ino_t inode_ = 0;
    uid_t user_;
    std::vector<Client> clients_;
};

} // namespace tervex
