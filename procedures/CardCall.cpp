/*
 * Keeps the program's one fault hook in an atomic, so that threads may set and read it at once,
 * and counts cards.
 */
#include "procedures/CardCall.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<CallFaultHook> installedHook{nullptr};

} // namespace

void setCallFaultHook(CallFaultHook hook) noexcept {
    installedHook.store(hook);
}

CallFaultHook callFaultHook() noexcept {
    return installedHook.load();
}

int32_t cardCount() {
    const CardCallMark mark("GetNumCards", NoCard);
    return std::max<int32_t>(GetNumCards(), 0);
}
