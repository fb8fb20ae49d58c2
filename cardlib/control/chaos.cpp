/*
 * Decides from one seeded generator whether a library call faults, lies or runs as usual, and
 * makes up the false values. A call first asks next() what is to happen, and the caller then
 * fetches the matching part from faultText(), status() or writeHostile(); a request for the number
 * of cards goes on to count(). All randomness comes from random_, so a draw added, removed or
 * moved shifts the later ones, and an old seed no longer replays its run.
 */
#include "chaos.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace tervex {
namespace {

using Limits = std::numeric_limits<double>;

// A pretend enumeration of 2^31 cards tests nothing but the allocator, so hostile counts stay
// below this; negative counts and counts past the table are what matters.
constexpr int32_t kMaxHostileCount = 300;

// Byte sequences that are not UTF-8: stray continuation bytes, overlong forms, surrogates,
// code points past U+10FFFF, bytes never used, a cut-off sequence and a NUL.
constexpr std::array<std::string_view, 9> kBadText = {
    "\x80",
    "\xC0\x80",
    "\xED\xA0\x80",
    "\xF4\x90\x80\x80",
    "\xFF",
    "\xFE",
    "\xE2\x82",
    std::string_view("\0", 1),
    "\xF8\x88\x80\x80\x80",
};

} // namespace

Chaos::Chaos(uint64_t seed, ChaosRates rates) : random_(seed), rates_(rates) {}

// Keeps the top 53 bits, as many as a double holds exactly, and scales them by 2^-53. The largest
// result is 1 - 2^-53, so a fault rate of 1 takes every draw and a rate of 0 takes none.
double Chaos::unit() {
    return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

// `bound` must not be 0. The plain remainder gives the same pick with any standard library, which
// std::uniform_int_distribution does not promise.
uint64_t Chaos::below(uint64_t bound) {
    return random_() % bound;
}

Chaos::Effect Chaos::next() {
    ++counts_.calls;
    const double draw = unit();
    // The rates are laid end to end against one draw: with the defaults, below 0.02 is a fault,
    // below 0.12 hostile, below 0.22 a status, so a draw of 0.05 is Hostile. Rates adding up to
    // more than 1 cut off the later kinds.
    if (draw < rates_.fault) {
        ++counts_.faults;
        return Effect::Fault;
    }
    if (draw < rates_.fault + rates_.hostile) {
        ++counts_.hostile;
        return Effect::Hostile;
    }
    if (draw < rates_.fault + rates_.hostile + rates_.status) {
        ++counts_.statuses;
        return Effect::Status;
    }
    return Effect::None;
}

// Reads the counter next() has just raised, so the first fault says "chaos fault 1".
std::string Chaos::faultText() {
    return "chaos fault " + std::to_string(counts_.faults);
}

uint32_t Chaos::status() {
    constexpr std::array<uint32_t, 7> kStatuses = {0, 1, 5, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // One pick more than the table has: 0 to 6 take a listed status, 7 takes 32 bits from the
    // generator.
    const uint64_t pick = below(kStatuses.size() + 1);
    return pick < kStatuses.size() ? kStatuses[pick] : static_cast<uint32_t>(random_());
}

double Chaos::hostileNumber() {
    const std::array<double, 12> kNumbers = {
        Limits::quiet_NaN(),
        -Limits::quiet_NaN(),
        Limits::infinity(),
        -Limits::infinity(),
        1e308,
        -1e308,
        Limits::max(),
        -0.0,
        Limits::denorm_min(),
        -Limits::denorm_min(),
        Limits::min() / 4,
        460.0,
    };
    // Of 14 picks, 0 to 11 are the table's, 12 is a raw bit pattern and 13 a scaled number: a
    // unit() of 0.75 with exponent 3 gives 0.25 * 1000 = 250.
    const uint64_t pick = below(kNumbers.size() + 2);
    if (pick < kNumbers.size()) {
        return kNumbers[pick];
    }
    // Any bit pattern (signalling NaNs included), or a plain number of any size.
    return pick == kNumbers.size()
               ? std::bit_cast<double>(random_())
               : (unit() - 0.5) * std::pow(10.0, static_cast<double>(below(40)));
}

int32_t Chaos::hostileLength() {
    constexpr std::array<int32_t, 10> kLengths = {-5,
                                                  0,
                                                  1,
                                                  255,
                                                  256,
                                                  257,
                                                  100000,
                                                  std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max(),
                                                  -1};
    const uint64_t pick = below(kLengths.size() + 1);
    return pick < kLengths.size() ? kLengths[pick] : static_cast<int32_t>(random_());
}

void Chaos::hostileName(char *name, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        if (below(3) == 0) {
            const std::string_view bad = kBadText[below(kBadText.size())];
            // Cut to what is left, so the last sequence cannot run past `size`: with 2 bytes left,
            // a 4-byte one gives its first 2.
            const std::size_t count = std::min(bad.size(), size - at);
            std::copy_n(bad.data(), count, name + at);
            at += count;
        } else {
            name[at++] = static_cast<char>(random_());
        }
    }
}

// A null pointer is passed over without a draw, so which out-arguments a call passes also shapes
// what later calls get.
void Chaos::writeHostile(const OutArguments &out, TraceLine &line) {
    if (out.cell) {
        // All 32 bits, not only the low byte the program reads.
        *out.cell = below(4) == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random_());
        line[out.cellKey] = *out.cell;
    }
    if (out.byte) {
        *out.byte = static_cast<uint8_t>(random_());
        line["byte"] = *out.byte;
    }
    if (out.numbers) {
        auto &written = line[out.numbersKey];
        for (std::size_t i = 0; i < out.numberCount; ++i) {
            out.numbers[i] = hostileNumber();
            if (out.numberCount == 1) {
                written = traceNumber(out.numbers[i]);
            } else {
                written.push_back(traceNumber(out.numbers[i]));
            }
        }
    }
    if (out.length && out.name) {
        // The bytes stay within the buffer the caller declared; only the length lies.
        const auto size =
            static_cast<std::size_t>(std::clamp<int32_t>(*out.length, 0, TERVEX_NAME_BUFFER_SIZE));
        // `size` has to be worked out before *length is overwritten below. A negative length gives
        // 0, and then no byte is written.
        hostileName(out.name, size);
        *out.length = hostileLength();
        line["name"] = std::string(out.name, size);
        line["name_length"] = *out.length;
    }
}

int32_t Chaos::count(int32_t tableSize) {
    // A draw of its own, apart from the one next() made for the same call.
    if (unit() >= rates_.count) {
        return tableSize;
    }
    ++counts_.counts;
    const std::array<int32_t, 6> kCounts = {
        -5, -1, std::numeric_limits<int32_t>::min(), 0, tableSize + 1, kMaxHostileCount};
    // Picks 0 to 5 are the table's; 6 gives 0 to 300, which may happen to be the true size and is
    // counted all the same.
    const uint64_t pick = below(kCounts.size() + 1);
    return pick < kCounts.size() ? kCounts[pick]
                                 : static_cast<int32_t>(below(kMaxHostileCount + 1));
}

} // namespace tervex
