// Where the live channel of a program's virtual cards is found: the card library makes it there
// and tools look for it there. Plain constants, so that a tool needs no part of the library.
#pragma once

namespace tervex {

// The folder under $XDG_RUNTIME_DIR, and the socket's name around the program's process id.
inline constexpr char kChannelFolder[] = "wdg-sample";
inline constexpr char kChannelPrefix[] = "virtual-card-";
inline constexpr char kChannelSuffix[] = ".sock";

} // namespace tervex
