/*
 * Turns line stops into a short list of column tests, then applies these to a buffer, a window of
 * bit masks at a time. scan_for runs first; scan_window only reads its result, so one ChunkScan
 * serves any number of windows. The newline before a window is read again from the buffer, so
 * windows need not be scanned in order.
 */
#include "scan/chunk_scan.h"

#include <cstring>

#include "scan/chunk_pass_parts.h"
#include "vectors/vectors.h"

static_assert(ByteRanges::CAPACITY <= CHUNK, "a chunk's masks read at most one chunk past it");

// --- The stops as the pass uses them --------------------------------------------

static void add_first_test(ChunkScan& s, FirstTest test) {
    // A repeated test would set the same bits again, at the cost of one more compare in every
    // chunk.
    for (std::size_t t = 0; t < s.tests; ++t)
        if (s.first[t].column == test.column && s.first[t].lo == test.lo && s.first[t].span == test.span) return;
    // Those of one byte before the ranges.
    std::size_t at = test.span == 0 ? s.byte_tests++ : s.tests;
    // With four one-byte tests and one range held, a new one-byte test takes index 4 and the range
    // moves to 5.
    for (std::size_t t = s.tests; t > at; --t) s.first[t] = s.first[t - 1];
    s.first[at] = test;
    ++s.tests;
    // A test at column 5 loads bytes 5 to 68 from the chunk's start, hence a lookahead of 69.
    if (CHUNK + test.column > s.lookahead) s.lookahead = CHUNK + test.column;
}

ChunkScan scan_for(const LineStops& stops) {
    ChunkScan s;
    s.vectors = vectors_in_use();
    // Each stop adds at most one test, so this cap keeps both ranges and first within bounds.
    const std::size_t count = stops.size < MAX_STOPS ? stops.size : MAX_STOPS;
    for (std::size_t k = 0; k < count; ++k) {
        const Stop& stop = stops.stops[k];
        s.ranges[s.stops++] = stop.ranges;
        const std::uint8_t c = stop.first;
        add_first_test(s, FirstTest{c, stop.ranges.lo[c], stop.ranges.span[c]});
    }
    return s;
}

// --- The pass ---------------------------------------------------------------------

namespace {
// The pass, once for each variant (chunk_pass.h).
namespace plain_pass {
using Chunk = PlainChunk;
#include "scan/chunk_pass.h"
}  // namespace plain_pass

#if defined(KESTORIN_LANES)
namespace lanes_pass {
using Chunk = LanesChunk;
#include "scan/chunk_pass.h"
}  // namespace lanes_pass
#endif

#if defined(KESTORIN_X86_VECTORS)
KESTORIN_TARGET_BEGIN(KESTORIN_AVX2)
namespace avx2_pass {
using Chunk = Avx2Chunk;
#include "scan/chunk_pass.h"
}  // namespace avx2_pass
KESTORIN_TARGET_END

KESTORIN_TARGET_BEGIN(KESTORIN_AVX512)
namespace avx512_pass {
using Chunk = Avx512Chunk;
#include "scan/chunk_pass.h"
}  // namespace avx512_pass
KESTORIN_TARGET_END
#endif
}  // namespace

bool scan_window(const ChunkScan& s, const char* data, std::size_t size, std::size_t base, ChunkWindow& w) {
    switch (s.vectors) {
#if defined(KESTORIN_X86_VECTORS)
    case Vectors::avx512: return avx512_pass::fill_shaped(s, data, size, base, w);
    case Vectors::avx2: return avx2_pass::fill_shaped(s, data, size, base, w);
    case Vectors::sse2: return lanes_pass::fill_shaped(s, data, size, base, w);
#elif defined(KESTORIN_NEON_VECTORS)
    case Vectors::neon: return lanes_pass::fill_shaped(s, data, size, base, w);
#endif
    // Takes Vectors::plain, and every value without a case in this build.
    default: return plain_pass::fill_shaped(s, data, size, base, w);
    }
}
