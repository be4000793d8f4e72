#include "scan/chunk_scan.h"

#include <cstring>

#include "scan/chunk_pass_parts.h"
#include "vectors/vectors.h"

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

// The class table of the first tests, unless they look at too many columns.
// One test alone is no dearer than the lookup.
static FirstTestClasses classes_of(const ChunkScan& s) {
    FirstTestClasses classes;
    if (s.tests < 2) return classes;
    std::array<std::uint8_t, ByteRanges::CAPACITY> bit_of{};
    for (std::size_t t = 0; t < s.tests; ++t) bit_of[s.first[t].column] = 1;
    std::size_t columns = 0;
    for (std::size_t c = 0; c < bit_of.size(); ++c) {
        if (bit_of[c] == 0) continue;
        if (columns == FirstTestClasses::MOST_COLUMNS) return FirstTestClasses{};
        classes.column[columns] = static_cast<std::uint8_t>(c);
        bit_of[c] = static_cast<std::uint8_t>(1u << columns++);
    }
    for (std::size_t t = 0; t < s.tests; ++t) {
        const FirstTest& f = s.first[t];
        for (unsigned x = f.lo; x <= f.lo + f.span; ++x) classes.of_byte[x & 0xFF] |= bit_of[f.column];
    }
    classes.columns = columns;
    return classes;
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
    s.classes = classes_of(s);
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

KESTORIN_TARGET_BEGIN(KESTORIN_AVX512_VBMI)
namespace vbmi_pass {
using Chunk = Avx512Chunk;
#include "scan/chunk_pass.h"

// count chunks from p on, each followed by another in the data, whose bytes
// are classed by one lookup in the table of the first tests. A column's
// candidates are its class bits moved down by the column, those of the next
// chunk filling the top: one load a chunk, every constant in a register.
// COLUMNS: classes.columns, known when compiled, or ANY.
template <std::size_t COLUMNS>
void classed_chunks(const FirstTestClasses& classes, const Tests& t, const char* p, std::size_t count,
                    ChunkWindow& w, PassState& state) {
    const std::size_t columns = COLUMNS != ANY ? COLUMNS : classes.columns;
    // Copies: stores into the window cannot change them.
    unsigned column[FirstTestClasses::MOST_COLUMNS];
    Chunk::Splat bit[FirstTestClasses::MOST_COLUMNS];
    for (std::size_t b = 0; b < columns; ++b) {
        column[b] = classes.column[b];
        bit[b] = Chunk::splat(static_cast<std::uint8_t>(1u << b));
    }
    const ByteTable table = ByteTable::load(classes.of_byte.data());
    Chunk here = Chunk::load(p);
    Chunk::Probe least = here.probe();
    Chunk classed = table.of(here);
    Chunk::Hits ctrl_zs = Chunk::none();
    std::uint64_t newline_before = state.newline_before;
    for (std::size_t k = 0; k < count; ++k) {
        const Chunk next = Chunk::load(p + (k + 1) * CHUNK);
        const Chunk next_classed = table.of(next);
        least = Chunk::merge(least, here.probe());
        ctrl_zs = Chunk::either(ctrl_zs, here.eq(t.ctrl_z));
        const std::uint64_t newlines = Chunk::bits(here.eq(t.newline));
        std::uint64_t passes = 0;
        for (std::size_t b = 0; b < columns; ++b) {
            const std::uint64_t at = Chunk::bits(classed.any_of(bit[b]));
            if (column[b] == 0) {
                passes |= at;
            } else {
                const std::uint64_t after = Chunk::bits(next_classed.any_of(bit[b]));
                passes |= at >> column[b] | after << (CHUNK - column[b]);
            }
        }
        w.newlines[k] = newlines;
        w.candidates[k] = (newlines << 1 | newline_before) & passes;
        newline_before = newlines >> 63;
        here = next;
        classed = next_classed;
    }
    state.newline_before = newline_before;
    state.zero_seen = Chunk::has_zero(least);
    state.ctrl_z_seen = Chunk::bits(ctrl_zs) != 0;
}

// The chunks whose next chunk is in the data go by classed_chunks, the
// others as in fill.
template <std::size_t COLUMNS>
bool fill_classed(const ChunkScan& s, const char* data, std::size_t size, std::size_t base, ChunkWindow& w) {
    Tests t;
    make_tests(s, t);
    const WindowExtent e = extent_of(size, base, s.lookahead > 2 * CHUNK ? s.lookahead : 2 * CHUNK);
    PassState state = state_at(data, base);
    if (e.inside > 0) classed_chunks<COLUMNS>(s.classes, t, data + base, e.inside, w, state);
    near_end_chunks<ANY_SHAPE>(t, data, size, base, e.inside, e, w, state);
    return finish_window(data, size, base, e, w, state);
}

// The usual settings' first tests are at two columns: the rooms' digits and
// the prompts' first bytes at 0, the dated listing's digit and the prompts'
// second bytes at 1.
bool fill_classed_shaped(const ChunkScan& s, const char* data, std::size_t size, std::size_t base,
                         ChunkWindow& w) {
#if !defined(KESTORIN_NO_SHAPES)
    if (s.classes.columns == 2) return fill_classed<2>(s, data, size, base, w);
#endif
    return fill_classed<ANY>(s, data, size, base, w);
}
}  // namespace vbmi_pass
KESTORIN_TARGET_END
#endif
}  // namespace

bool scan_window(const ChunkScan& s, const char* data, std::size_t size, std::size_t base, ChunkWindow& w) {
    switch (s.vectors) {
#if defined(KESTORIN_X86_VECTORS)
    case Vectors::avx512_vbmi:
        // The class table is there only for first tests of few columns.
        if (s.classes.columns > 0) return vbmi_pass::fill_classed_shaped(s, data, size, base, w);
        return vbmi_pass::fill_shaped(s, data, size, base, w);
    case Vectors::avx512: return avx512_pass::fill_shaped(s, data, size, base, w);
    case Vectors::avx2: return avx2_pass::fill_shaped(s, data, size, base, w);
    case Vectors::sse2: return lanes_pass::fill_shaped(s, data, size, base, w);
#elif defined(KESTORIN_NEON_VECTORS)
    case Vectors::neon: return lanes_pass::fill_shaped(s, data, size, base, w);
#endif
    default: return plain_pass::fill_shaped(s, data, size, base, w);
    }
}
