// What the live channel tells about the cards and what it does with the changes it receives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channel_message.h"
#include "library.h"

namespace tervex {

// The channel's answer to one accepted message, given on its own thread: under the library's
// lock, at the time it is given, or std::nullopt while a call holds the lock.
std::optional<std::string> answerWhenFree(Library &state, const ChannelMessage &message);

// The reply line (without its end) to one accepted message, the caller holding the lock: the
// cards' state, the acknowledgement of a change (traced as a "change" event, in effect from the
// next evaluation on) or an error that changed nothing.
std::string answerChannelMessage(Library &state, const ChannelMessage &message, double now);

} // namespace tervex
