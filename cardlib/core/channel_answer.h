// What the live channel tells about the cards and what it does with the changes it receives.
#pragma once

#include <string>
#include <string_view>

#include "library.h"

namespace tervex {

// Serves the channel at time `now`: called first in every library call, under the mutex, so
// that a change takes effect at the evaluation that follows.
void serveChannel(Library &state, double now);

// The reply to one message: the cards' state, the acknowledgement of a change (traced as a
// "change" event) or an error that changed nothing.
std::string answerChannelMessage(Library &state, std::string_view message, double now);

} // namespace tervex
