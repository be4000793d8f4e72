// The bytes each of a line's first columns accepts: what a template
// (filter/match.h) compiles to, and what the line reader stops at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vectors/vector_choice.h"
#include "vectors/vectors.h"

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

inline bool fits_plain(const char* p, const ByteRanges& r) {
    bool fits = true;
    for (std::size_t i = 0; i < r.size; ++i) fits &= in_range(static_cast<std::uint8_t>(p[i]), r.lo[i], r.span[i]);
    return fits;
}

#if defined(KESTORIN_LANES)
// The bytes are loaded once for every list.
inline bool fits_any_lanes(const char* p, std::size_t room, const ByteRanges* ranges, std::size_t n) {
    static_assert(ByteRanges::CAPACITY == 3 * 16);
    const Lanes bytes[3] = {Lanes::load(p), Lanes::load(p + 16), Lanes::load(p + 32)};
    for (std::size_t k = 0; k < n; ++k) {
        const ByteRanges& r = ranges[k];
        if (r.size > room) continue;
        bool fits = true;
        for (std::size_t b = 0; fits && 16 * b < r.size; ++b)
            fits = bytes[b].in(Lanes::load(r.lo.data() + 16 * b), Lanes::load(r.span.data() + 16 * b)).all();
        if (fits) return true;
    }
    return false;
}
#endif

// Whether the bytes at p fit one of the n range lists. A list whose size is
// more than room fits nothing: the bytes there are not the line's. All
// CAPACITY bytes from p are read, so they must be readable. Inline: it is
// called for every line that may be a header, and a call costs as much.
// Its bench/run rows: every kestorin workload, most of all -b -h -m.
inline bool fits_any(const char* p, std::size_t room, const ByteRanges* ranges, std::size_t n) {
#if defined(KESTORIN_LANES)
    if (site_uses_vectors(VectorSite::ranges)) return fits_any_lanes(p, room, ranges, n);
#endif
    for (std::size_t k = 0; k < n; ++k)
        if (ranges[k].size <= room && fits_plain(p, ranges[k])) return true;
    return false;
}
