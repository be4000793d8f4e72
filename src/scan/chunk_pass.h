// The pass of the chunk scan over one window, written once and compiled once
// for each variant: chunk_scan.cpp includes this file in the namespace of
// each, and for AVX2 and AVX-512 inside the region of their instructions, so
// that all of it is compiled for them (a template defined outside the region
// would not be). Hence no #pragma once and no includes here.
//
// What the includer gives it:
//   Chunk               the variant's chunk type (vectors.h), named in the
//                       namespace this file is included in
//   chunk_pass_parts.h  included before, at file scope: every other name
//                       used here that is not the pass's own

// The first tests as the pass applies them, made once a window: their bytes
// in every lane, so that no compare makes its constant again.
struct Tests {
    std::size_t bytes, all;  // those of one byte come first
    std::size_t column[MAX_STOPS];
    Chunk::Splat lo[MAX_STOPS], span[MAX_STOPS];
    Chunk::Splat newline, ctrl_z;
};

inline void make_tests(const ChunkScan& s, Tests& t) {
    t.bytes = s.byte_tests;
    t.all = s.tests;
    for (std::size_t k = 0; k < s.tests; ++k) {
        t.column[k] = s.first[k].column;
        t.lo[k] = Chunk::splat(s.first[k].lo);
        t.span[k] = Chunk::splat(s.first[k].span);
    }
    t.newline = Chunk::splat('\n');
    t.ctrl_z = Chunk::splat(CTRL_Z);
}

// p: the chunk's first byte, with the lookahead bytes from it readable.
// Inlined into the loops: a call a chunk costs more than its compares.
template <Shape SHAPE>
[[gnu::always_inline]] inline ChunkMasks masks_of(const Chunk& here, const char* p, const Tests& t) {
    const std::size_t bytes = SHAPE.bytes != ANY ? SHAPE.bytes : t.bytes;
    const std::size_t all = SHAPE.ranges != ANY ? bytes + SHAPE.ranges : t.all;
    Chunk::Hits hits = Chunk::none();
    // Loaded from the column on, the bits fall on the lines' first bytes.
    for (std::size_t k = 0; k < bytes; ++k) hits = Chunk::either(hits, Chunk::load(p + t.column[k]).eq(t.lo[k]));
    for (std::size_t k = bytes; k < all; ++k)
        hits = Chunk::either(hits, Chunk::load(p + t.column[k]).in(t.lo[k], t.span[k]));
    return {Chunk::bits(here.eq(t.newline)), Chunk::bits(hits)};
}

// The chunks from k to e.inside, whose every byte their masks read is in
// the data.
template <Shape SHAPE>
void inside_chunks(const Tests& t, const char* data, std::size_t base, const WindowExtent& e, ChunkWindow& w,
                   PassState& state) {
    if (e.inside == 0) return;
    Chunk::Probe probe = Chunk::load(data + base).probe();
    Chunk::Hits ctrl_z = Chunk::none();
    std::uint64_t newline_before = state.newline_before;
    for (std::size_t k = 0; k < e.inside; ++k) {
        const char* p = data + base + k * CHUNK;
        const Chunk here = Chunk::load(p);
        probe = Chunk::merge(probe, here.probe());
        ctrl_z = Chunk::either(ctrl_z, here.eq(t.ctrl_z));
        const ChunkMasks c = masks_of<SHAPE>(here, p, t);
        w.newlines[k] = c.newlines;
        w.candidates[k] = (c.newlines << 1 | newline_before) & c.passes;
        newline_before = c.newlines >> 63;
    }
    state.newline_before = newline_before;
    state.zero_seen = Chunk::has_zero(probe);
    state.ctrl_z_seen = Chunk::bits(ctrl_z) != 0;
}

// The chunks from k on near the end of the data, each from a zeroed copy.
template <Shape SHAPE>
void near_end_chunks(const Tests& t, const char* data, std::size_t size, std::size_t base, std::size_t k,
                     const WindowExtent& e, ChunkWindow& w, PassState& state) {
    for (; k < e.chunks; ++k) {
        const std::size_t at = base + k * CHUNK;
        const auto near_end = padded_tail<2 * CHUNK>(data + at, size - at);
        const char* p = near_end.bytes.data();
        ChunkMasks c = masks_of<SHAPE>(Chunk::load(p), p, t);
        const std::size_t here = size - at < CHUNK ? size - at : CHUNK;
        state.zero_seen = state.zero_seen || std::memchr(p, 0, here) != nullptr;
        state.ctrl_z_seen = state.ctrl_z_seen || std::memchr(p, CTRL_Z, here) != nullptr;
        c.newlines &= here == CHUNK ? ~std::uint64_t{0} : (std::uint64_t{1} << here) - 1;
        w.newlines[k] = c.newlines;
        w.candidates[k] = (c.newlines << 1 | state.newline_before) & c.passes;
        state.newline_before = c.newlines >> 63;
    }
}

// The zero bytes of the window's chunks, once one has been seen.
inline void find_zeros(const char* data, std::size_t size, ChunkWindow& w) {
    const Chunk::Splat zero = Chunk::splat(0);
    for (std::size_t k = 0; k < w.chunks; ++k) {
        const std::size_t at = w.base + k * CHUNK;
        std::uint64_t zeros = 0;
        if (size - at >= CHUNK) {
            zeros = Chunk::bits(Chunk::load(data + at).eq(zero));
        } else {
            for (std::size_t i = 0; i < size - at; ++i) zeros |= static_cast<std::uint64_t>(data[at + i] == 0) << i;
        }
        w.zeros[k] = zeros;
        w.not_quiet |= static_cast<std::uint64_t>(zeros != 0) << k;
    }
    w.zeros_seen = true;
}

// The window made whole, once its chunks' masks are in.
inline bool finish_window(const char* data, std::size_t size, std::size_t base, const WindowExtent& e,
                          ChunkWindow& w, const PassState& state) {
    std::uint64_t not_quiet = 0;
    for (std::size_t k = 0; k < e.chunks; ++k)
        not_quiet |= static_cast<std::uint64_t>(w.candidates[k] != 0 || w.newlines[k] == 0) << k;
    w.not_quiet = not_quiet;
    w.base = base;
    w.chunks = e.chunks;
    if (state.zero_seen) {
        find_zeros(data, size, w);
    } else if (w.zeros_seen) {
        w.zeros.fill(0);
        w.zeros_seen = false;
    }
    return state.ctrl_z_seen;
}

template <Shape SHAPE>
bool fill(const ChunkScan& s, const char* data, std::size_t size, std::size_t base, ChunkWindow& w) {
    // Made once; copies, which stores into the window cannot change.
    Tests t;
    make_tests(s, t);
    const WindowExtent e = extent_of(size, base, s.lookahead);
    PassState state = state_at(data, base);
    inside_chunks<SHAPE>(t, data, base, e, w, state);
    near_end_chunks<SHAPE>(t, data, size, base, e.inside, e, w, state);
    return finish_window(data, size, base, e, w, state);
}

// The shapes of the usual settings, their counts unrolled, which keeps every
// constant of the pass in a register: the rooms' digit (as -d -u, -v or -t
// give), with the dated listing's (-m), each with the prompts' four bytes
// (-b) or without them. bench/run --variants shows what they buy in its row
// "shapes": configured with KESTORIN_SHAPES=OFF, every shape takes the loops
// of ANY_SHAPE.
inline bool fill_shaped(const ChunkScan& s, const char* data, std::size_t size, std::size_t base, ChunkWindow& w) {
#if !defined(KESTORIN_NO_SHAPES)
    const std::size_t ranges = s.tests - s.byte_tests;
    if (s.byte_tests == 0 && ranges == 1) return fill<Shape{0, 1}>(s, data, size, base, w);
    if (s.byte_tests == 0 && ranges == 2) return fill<Shape{0, 2}>(s, data, size, base, w);
    if (s.byte_tests == 4 && ranges == 1) return fill<Shape{4, 1}>(s, data, size, base, w);
    if (s.byte_tests == 4 && ranges == 2) return fill<Shape{4, 2}>(s, data, size, base, w);
#endif
    return fill<ANY_SHAPE>(s, data, size, base, w);
}
