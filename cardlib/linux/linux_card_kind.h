// The Linux card's row in the library's table of kinds.
#pragma once

#include "card_kind.h"

namespace tervex_linux {

extern const tervex::CardKind kLinuxCardKind;

} // namespace tervex_linux
