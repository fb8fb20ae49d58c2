// Reading and writing sysfs attributes: one open, read or write and close per call, the errno of
// the failing call as the result. Never throws.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

} // namespace tervex_linux
