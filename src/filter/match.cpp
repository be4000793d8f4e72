#include "filter/match.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool match_template(const Line& line, const CompiledTemplate& tpl) {
    std::size_t n = line.text.size();
    if (tpl.size > n + (line.newline ? 1 : 0)) return false;
    // The line as seen, copied so whole vectors can be read; past the template
    // every position accepts anything, so what lies there does not matter.
    alignas(16) std::array<std::uint8_t, CompiledTemplate::CAPACITY> seen{};
    std::size_t copied = n < seen.size() ? n : seen.size();
    std::memcpy(seen.data(), line.text.data(), copied);
    if (copied < seen.size()) seen[copied] = '\n';
#if defined(__SSE2__)
    for (std::size_t k = 0; k < tpl.size; k += 16) {
        __m128i d = _mm_sub_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(seen.data() + k)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(tpl.lo.data() + k)));
        __m128i span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tpl.span.data() + k));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d)) != 0xFFFF) return false;
    }
    return true;
#else
    bool bad = false;
    for (std::size_t i = 0; i < tpl.size; ++i)
        bad |= static_cast<std::uint8_t>(seen[i] - tpl.lo[i]) > tpl.span[i];
    return !bad;
#endif
}
