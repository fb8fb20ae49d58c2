// The core's one hook for the live channel (cardlib/channel/), like the trace's event listener:
// the channel is made with the library, takes its event lines and answers its tools on a thread
// of its own through the library's lock; the core only tells it where to listen.
#pragma once

#include <memory>
#include <string>

#include <sys/types.h>

namespace tervex {

struct Library;

class ChannelHook {
public:
    virtual ~ChannelHook() = default;
    // Listens at `path` from now on, after closing what was open; empty only closes (and
    // removes the socket file this process made). "" or why it cannot listen.
    virtual std::string listen(const std::string &path) = 0;
    // Where it listens, empty while off.
    virtual std::string path() const = 0;
    // Connections of other users than `uid` are refused.
    virtual void setUser(uid_t uid) = 0;
};

// The channel of `state`, not yet listening.
std::unique_ptr<ChannelHook> makeChannel(Library &state);
// Where the channel listens: TERVEX_SIM_CHANNEL names a path, or "off" (or nothing) switches it
// off; unset, the default path (empty without a runtime directory).
std::string configuredChannelPath();

} // namespace tervex
