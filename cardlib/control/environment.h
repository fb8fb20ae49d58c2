// What the environment says the library is: its cards, its trace file and its live channel.
#pragma once

#include <string>

#include "library.h"

namespace tervex {

// Reads TERVEX_SIM_CONFIG, TERVEX_SIM_TRACE and TERVEX_SIM_CHANNEL again; the caller holds the
// mutex.
void applyEnvironment(Library &state);
// Listens at `path` (empty: off); "" or the problem, which is also printed on stderr.
std::string listenAt(Library &state, const std::string &path);

} // namespace tervex
