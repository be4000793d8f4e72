// The bytes each of a line's first columns accepts: what a template
// (filter/match.h) compiles to, and what the line reader stops at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Column i accepts the bytes lo[i]..lo[i]+span[i]; every column from size
// on accepts any byte (lo 0, span FF).
struct ByteRanges {
    static constexpr std::size_t CAPACITY = 48;
    static constexpr std::array<std::uint8_t, CAPACITY> ANY_BYTE = [] {
        std::array<std::uint8_t, CAPACITY> all{};
        all.fill(0xFF);
        return all;
    }();
    std::size_t size = 0;
    std::array<std::uint8_t, CAPACITY> lo{}, span = ANY_BYTE;
};

// Whether the bytes at p fit one of the n range lists. A list whose size is
// more than room fits nothing: the bytes there are not the line's. All
// CAPACITY bytes from p are read, so they must be readable.
// Its bench/run rows: every kestorin workload, most of all -b -h -m.
bool fits_any(const char* p, std::size_t room, const ByteRanges* ranges, std::size_t n);
