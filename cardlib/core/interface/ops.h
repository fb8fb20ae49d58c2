// The card operations of tervex.h and tervex_extras.h, by name: fault rules and call counters refer
// to them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tervex {

// Values run from 0 without gaps and serve as indices into kOpNames, so a new operation must go at
// the same position in both lists.
enum class Op : std::size_t {
    QueryCardID,
    QueryCardName,
    WDG_SetResetDuration,
    WDG_Start,
    WDG_Pet,
    WDG_Stop,
    WDG_ReadStatus,
    WDG_ReadTemp,
    WDG_HandleEvent,
    WDG_WaitForEvent,
    WDG_AbortEventRequest,
    DI_ReadAll,
    DO_WriteAll,
    DO_ReadbackAll,
    DO_SetPWM,
    AI_Enable,
    AI_Disable,
    AI_ReadAll,
    Speaker_SetFreq,
    TERVEX_GenericVendorWrite,
    TervexCard_TimeoutResets,
    TervexCard_BootStatus,
    TervexCard_Lock,
    TervexCard_Unlock,
};

// In the order of Op. The written size makes a surplus name a compile error, while a missing one
// would leave an empty name at the end.
inline constexpr std::array<std::string_view, 24> kOpNames = {
    "QueryCardID",
    "QueryCardName",
    "WDG_SetResetDuration",
    "WDG_Start",
    "WDG_Pet",
    "WDG_Stop",
    "WDG_ReadStatus",
    "WDG_ReadTemp",
    "WDG_HandleEvent",
    "WDG_WaitForEvent",
    "WDG_AbortEventRequest",
    "DI_ReadAll",
    "DO_WriteAll",
    "DO_ReadbackAll",
    "DO_SetPWM",
    "AI_Enable",
    "AI_Disable",
    "AI_ReadAll",
    "Speaker_SetFreq",
    "TERVEX_GenericVendorWrite",
    "TervexCard_TimeoutResets",
    "TervexCard_BootStatus",
    "TervexCard_Lock",
    "TervexCard_Unlock",
};
inline constexpr std::size_t kOpCount = kOpNames.size();
// Ties the table's length to the last enumerator; it cannot notice two names swapped.
static_assert(static_cast<std::size_t>(Op::TervexCard_Unlock) + 1 == kOpCount);

// Unchecked index: `op` must be one of the enumerators.
constexpr std::string_view opName(Op op) {
    return kOpNames[static_cast<std::size_t>(op)];
}

// Exact, case-sensitive search whose index becomes the Op: "WDG_Start" matches at 3, which is
// Op::WDG_Start. An unknown or empty name gives std::nullopt.
constexpr std::optional<Op> opFromName(std::string_view name) {
    for (std::size_t i = 0; i < kOpCount; ++i) {
        if (kOpNames[i] == name) {
            return static_cast<Op>(i);
        }
    }
    return std::nullopt;
}

} // namespace tervex
