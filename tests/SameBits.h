// Whether two objects hold the same bytes. Checks that a call left an out-argument untouched
// compare bit patterns: for doubles that is stricter than ==, and holds for NaN too.
#pragma once

#include <array>
#include <bit>

template <class T> bool sameBits(const T &a, const T &b) {
    using Bytes = std::array<unsigned char, sizeof(T)>;
    return std::bit_cast<Bytes>(a) == std::bit_cast<Bytes>(b);
}
