// The virtual card's row in the library's table of kinds.
#pragma once

#include "card_kind.h"

namespace tervex_sim {

extern const tervex::CardKind kVirtualCardKind;

} // namespace tervex_sim
