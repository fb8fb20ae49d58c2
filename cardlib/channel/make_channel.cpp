// The channel joined to the library: the trace's event lines go to every tool, and each line a
// tool sends is answered under the library's lock.
#include "channel.h"
#include "channel_answer.h"
#include "library.h"

namespace tervex {

std::unique_ptr<ChannelHook> makeChannel(Library &state) {
    auto channel = std::make_unique<Channel>();
    Channel &served = *channel;
    state.trace.onEvent(
        [&served](const TraceLine &line) { served.broadcast(traceLineText(line)); });
    served.answerWith(
        [&state](const ChannelMessage &message) { return answerWhenFree(state, message); });
    return channel;
}

} // namespace tervex
