// Reading and writing sysfs attributes: one open, read or write and close per call, the errno of
// the failing call as the result. Never throws.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "unique_fd.h"

namespace tervex_linux {

struct TextResult {
    std::string text; // without the trailing newline
    int error = 0;
};

struct NumberResult {
    int64_t value = 0;
    int error = 0; // EINVAL when the attribute does not hold a decimal integer
};

TextResult readAttribute(const std::string &path);
NumberResult readNumber(const std::string &path);
// 0 on success.
int writeAttribute(const std::string &path, std::string_view text);
int writeNumber(const std::string &path, int64_t value);

// A named device that is not there (any more) is reported as ENODEV, whatever call noticed it.
inline int deviceError(int error) {
    return error == ENOENT ? ENODEV : error;
}

// The status of a call on `fd` that failed with `error`. A device that has gone is closed, so
// that the next use opens it anew once it is back.
inline uint32_t closeIfGone(UniqueFd &fd, int error) {
    if (error == ENODEV || error == ENXIO) {
        fd.reset();
    }
    return static_cast<uint32_t>(deviceError(error));
}

} // namespace tervex_linux
