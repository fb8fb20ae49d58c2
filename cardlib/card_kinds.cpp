// The kinds of card of the library, one row each: a kind's folder defines its row and its
// CMakeLists.txt line links it here. This is the one place that names every kind; the core and
// the card file name none. The virtual card's parts outside its folder, the control interface
// (control/) and the live channel (channel/), reach virtual cards through virtual_card.h and
// know a card of another kind only by Card::kind().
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
