// Tests of eight bytes at once, for the loops that look at every byte of every name on a folder page:
// a word is loaded from the text, its ASCII bytes tested together, and a byte that passes gets its high
// bit set in the result (every other bit is 0). Which byte is which depends on the machine's byte order,
// so callers use a result only to tell whether any byte passed, and look at the bytes themselves for
// which. Header-only and stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace Vuxo::ByteMasks {

constexpr uint64_t kHighBits = 0x8080808080808080u;

constexpr uint64_t Repeated(uint8_t byte) {
    return 0x0101010101010101u * byte;
}

// The eight bytes of `text` from `at` (at least eight are there).
inline uint64_t Load(std::string_view text, size_t at) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

// The bytes from `low` to `high` (both below 0x80); a byte of 0x80 or more never passes.
constexpr uint64_t InRange(uint64_t word, uint8_t low, uint8_t high) {
    const uint64_t seven = word & ~kHighBits; // so that no sum carries into the next byte
    return (seven + Repeated(0x80 - low)) & ~(seven + Repeated(0x7F - high)) & ~word & kHighBits;
}

constexpr uint64_t Equal(uint64_t word, uint8_t value) {
    return InRange(word, value, value);
}

} // namespace Vuxo::ByteMasks
