#include "filter/match.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Whether the bytes at p, read in whole vectors up to the template's size
// rounded up, fit the template's ranges.
static bool fits(const std::uint8_t* p, const CompiledTemplate& tpl) {
#if defined(__SSE2__)
    for (std::size_t k = 0; k < tpl.size; k += 16) {
        __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(tpl.lo.data() + k)));
        __m128i span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tpl.span.data() + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d)) != 0xFFFF) return false;
    }
    return true;
#else
    bool bad = false;
    for (std::size_t i = 0; i < tpl.size; ++i) bad |= static_cast<std::uint8_t>(p[i] - tpl.lo[i]) > tpl.span[i];
    return !bad;
#endif
}

bool match_template(const Line& line, const CompiledTemplate& tpl) {
    std::size_t n = line.text.size();
    if (tpl.size > n + (line.newline ? 1 : 0)) return false;
    // A header line usually holds every byte the vectors read: they are read
    // where they lie. Past the template every position accepts anything.
    if (n >= (tpl.size + 15) / 16 * 16) return fits(reinterpret_cast<const std::uint8_t*>(line.text.data()), tpl);
    // A shorter line, as seen, copied so whole vectors can be read.
    alignas(16) std::array<std::uint8_t, CompiledTemplate::CAPACITY> seen{};
    std::memcpy(seen.data(), line.text.data(), n);
    seen[n] = '\n';
    return fits(seen.data(), tpl);
}
