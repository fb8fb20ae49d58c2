/*
 * Reads and writes small text attributes for the device classes, handing back errno values. The
 * number functions are layers over the text ones: readNumber parses what readAttribute trimmed,
 * and writeNumber formats digits for writeAttribute. Two results are set here and not by a system
 * call: EINVAL for text that is not a whole number, and EIO for a short write.
 */
#include "sysfs_file.h"

#include <array>
#include <cerrno>
#include <charconv>

#include <fcntl.h>
#include <unistd.h>

#include "unique_fd.h"

namespace tervex_linux {
namespace {

constexpr std::size_t kAttributeMax = 4096; // sysfs attributes are at most a page

} // namespace

TextResult readAttribute(const std::string &path) {
    const tervex::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return {{}, errno};
    }
    std::array<char, kAttributeMax> buffer{};
    ssize_t count = 0;
    do {
        count = ::read(file.get(), buffer.data(), buffer.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return {{}, errno};
    }
    std::string text(buffer.data(), static_cast<std::size_t>(count));
    // readNumber depends on this trimming, because it accepts no character after the digits:
    // "45000\n" has to arrive there as "45000".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return {std::move(text), 0};
}

NumberResult readNumber(const std::string &path) {
    const auto attribute = readAttribute(path);
    if (attribute.error != 0) {
        return {0, attribute.error};
    }
    const char *first = attribute.text.data();
    const char *last = first + attribute.text.size();
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars skips no leading blanks and takes no plus sign. "12abc" parses as 12 but stops
    // before the end, so it is refused, as are empty text and values beyond 64 bits.
    if (error != std::errc() || end != last || first == last) {
        return {0, EINVAL};
    }
    return {value, 0};
}

int writeAttribute(const std::string &path, std::string_view text) {
    // As a shell's `echo > attribute`: sysfs ignores the truncation, plain files need it.
    const tervex::UniqueFd file(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (file.get() < 0) {
        return errno;
    }
    ssize_t count = 0;
    do {
        count = ::write(file.get(), text.data(), text.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return errno;
    }
    // A partial write is not continued, because sysfs would take the rest as a new value of its
    // own.
    return static_cast<std::size_t>(count) == text.size() ? 0 : EIO;
}

int writeNumber(const std::string &path, int64_t value) {
    // The longest value, -9223372036854775808, has 20 characters, so to_chars cannot run out of
    // room and its error code is not looked at.
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return writeAttribute(path, std::string_view(digits.data(), end - digits.data()));
}

} // namespace tervex_linux
