// The kinds of card of the library, one row each: a kind's folder defines its row and its
// CMakeLists.txt line links it here. Nothing else in the library names a kind.
#include "card_kind.h"
#include "linux_card_kind.h"
#include "virtual_card_kind.h"

namespace tervex {

std::span<const CardKind *const> cardKinds() {
    static const CardKind *const kinds[] = {
        &tervex_linux::kLinuxCardKind,
        &tervex_sim::kVirtualCardKind,
    };
    return kinds;
}

} // namespace tervex
