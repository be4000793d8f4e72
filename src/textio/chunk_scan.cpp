#include "textio/chunk_scan.h"

#include <cstring>

#include "textio/vectors.h"

static constexpr char CTRL_Z = 0x1A;
static constexpr std::size_t CHUNK = CHUNK_BYTES;
static_assert(ByteRanges::CAPACITY <= CHUNK, "a chunk's masks read at most one chunk past it");

// --- The stops as the pass uses them --------------------------------------------

static void add_first_test(ChunkScan& s, FirstTest test) {
    for (std::size_t t = 0; t < s.tests; ++t)
        if (s.first[t].column == test.column && s.first[t].lo == test.lo && s.first[t].span == test.span) return;
    // Those of one byte before the ranges.
    std::size_t at = test.span == 0 ? s.byte_tests++ : s.tests;
    for (std::size_t t = s.tests; t > at; --t) s.first[t] = s.first[t - 1];
    s.first[at] = test;
    ++s.tests;
    if (CHUNK + test.column > s.lookahead) s.lookahead = CHUNK + test.column;
}

ChunkScan scan_for(const LineStops& stops) {
    ChunkScan s;
    s.vectors = vectors_in_use();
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
// A chunk's newlines, and the bytes where a line that started there would
// pass a first test.
struct ChunkMasks {
    std::uint64_t newlines, passes;
};

// The counts of a shape of first tests: that many of one byte and that many
// ranges, known when compiled so that their loops unroll, or ANY.
constexpr std::size_t ANY = static_cast<std::size_t>(-1);
struct Shape {
    std::size_t bytes, ranges;
};
constexpr Shape ANY_SHAPE{ANY, ANY};

// The chunks a window holds, and the first of them (inside) whose masks
// read bytes past the end of the data.
struct WindowExtent {
    std::size_t chunks, inside;
};

WindowExtent extent_of(std::size_t size, std::size_t base, std::size_t lookahead) {
    const std::size_t with_data = (size - base + CHUNK - 1) / CHUNK;
    WindowExtent e{with_data < ChunkWindow::CHUNKS ? with_data : ChunkWindow::CHUNKS, 0};
    e.inside = size - base >= lookahead ? (size - base - lookahead) / CHUNK + 1 : 0;
    if (e.inside > e.chunks) e.inside = e.chunks;
    return e;
}

// What the chunks before a place in the window carry over to it.
struct PassState {
    std::uint64_t newline_before;  // 1 when the byte before holds a newline
    bool zero_seen, ctrl_z_seen;
};

PassState state_at(const char* data, std::size_t base) { return {base > 0 && data[base - 1] == '\n', false, false}; }

// The pass, once for each variant (chunk_pass.h).
namespace plain_pass {
using Chunk = PlainChunk;
#include "textio/chunk_pass.h"
}  // namespace plain_pass

#if defined(KESTORIN_LANES)
namespace lanes_pass {
using Chunk = LanesChunk;
#include "textio/chunk_pass.h"
}  // namespace lanes_pass
#endif

#if defined(KESTORIN_X86_VECTORS)
KESTORIN_TARGET_BEGIN(KESTORIN_AVX2)
namespace avx2_pass {
using Chunk = Avx2Chunk;
#include "textio/chunk_pass.h"
}  // namespace avx2_pass
KESTORIN_TARGET_END

KESTORIN_TARGET_BEGIN(KESTORIN_AVX512)
namespace avx512_pass {
using Chunk = Avx512Chunk;
#include "textio/chunk_pass.h"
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
    default: return plain_pass::fill_shaped(s, data, size, base, w);
    }
}
