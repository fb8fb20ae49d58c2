// How a Linux card turns the errno of a failing kernel call into a status: TERVEX_KERNEL_ERROR
// of it, a space of its own beside the card library's codes. Every errno of a kernel call a Linux
// card answers passes here; a part it does not have answers the library's NotSupported.
#pragma once

#include <cerrno>
#include <cstdint>

#include "card_status.h"
#include "unique_fd.h"

namespace tervex_linux {

// The status of a kernel call that failed with `error` (0: Ok). A named device that is not there
// (any more) is reported as ENODEV, whatever call noticed it.
constexpr uint32_t deviceError(int error) {
    if (error == 0) {
        return tervex::Ok;
    }
    return TERVEX_KERNEL_ERROR(error == ENOENT ? ENODEV : error);
}

// The status of a call on `fd` that failed with `error`. A device that has gone is closed, so
// that the next use opens it anew once it is back.
inline uint32_t closeIfGone(tervex::UniqueFd &fd, int error) {
    if (error == ENODEV || error == ENXIO) {
        fd.reset();
    }
    return deviceError(error);
}

} // namespace tervex_linux
