// The implementation's names for the card library's own status codes, defined in tervex.h.
#pragma once

#include <cerrno>
#include <cstdint>

#include "tervex.h"

namespace tervex {

enum Status : uint32_t {
    Ok = TERVEX_OK,
    NoSuchCard = TERVEX_NO_SUCH_CARD,
    NotRunning = TERVEX_NOT_RUNNING,
    NoRequestPending = TERVEX_NO_REQUEST_PENDING,
    RequestPending = TERVEX_REQUEST_PENDING,
    BadArgument = TERVEX_BAD_ARGUMENT,
    AdcDisabled = TERVEX_ADC_DISABLED,
    NoEvent = TERVEX_NO_EVENT,
    // An operation the card cannot do: its kind has none, or its card file names no device for
    // it. Every kind answers it as the kernel does, EOPNOTSUPP.
    NotSupported = TERVEX_KERNEL_ERROR(EOPNOTSUPP),
};

} // namespace tervex
