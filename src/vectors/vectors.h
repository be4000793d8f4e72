// The vector instructions of the program, written once.
//
// Each site that looks at many bytes at a time is written once, over the
// types of this header: the chunk scan (chunk_scan.cpp) over a chunk of 64
// bytes, the check of bytes against ranges (byte_ranges.h) and the CP932
// conversion (convert.cpp) over 16-byte lanes, each beside a plain twin.
// Which variant runs is chosen once (vector_choice.h). A build configured
// with KESTORIN_VECTORS=plain, like a build for a processor other than
// x86-64 and AArch64, has none of this but the plain parts.
//
// The idioms, each in one place:
// - the range test: a byte is in lo..lo+span when byte - lo, wrapping, is at
//   most span: one subtraction and one unsigned compare (in_range, in);
// - the mask: one bit a byte, the first byte's lowest (bits);
// - the bit scan: lowest_bit and highest_bit of a mask;
// - the padded tail: the last bytes of a piece in a zeroed copy, so that
//   whole vectors can be read where the piece ends (padded_tail);
// - the target: the AVX2 and AVX-512 types, and the code written over them
//   (chunk_pass.h), are compiled for those instructions in a region of the
//   source (KESTORIN_TARGET_BEGIN ... KESTORIN_TARGET_END), so that nothing
//   else is; the processor is asked once whether it has them.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if !defined(KESTORIN_NO_VECTORS) && defined(__x86_64__)
#define KESTORIN_X86_VECTORS 1
#include <immintrin.h>
#elif !defined(KESTORIN_NO_VECTORS) && defined(__aarch64__)
#define KESTORIN_NEON_VECTORS 1
#include <arm_neon.h>
#endif

// --- Without vectors -----------------------------------------------------------

// Whether the byte is in lo..lo+span.
constexpr bool in_range(std::uint8_t byte, std::uint8_t lo, std::uint8_t span) {
    return static_cast<std::uint8_t>(byte - lo) <= span;
}

// The place of the lowest and of the highest set bit of a mask other than 0.
constexpr std::size_t lowest_bit(std::uint64_t mask) { return static_cast<std::size_t>(std::countr_zero(mask)); }
constexpr std::size_t highest_bit(std::uint64_t mask) { return 63 - static_cast<std::size_t>(std::countl_zero(mask)); }

// The first n bytes at p (at most N) followed by zeros. Vectors are loaded
// from it as from anywhere, unaligned; 16 keeps its frame as cheap as any.
template <std::size_t N>
struct PaddedTail {
    alignas(16) std::array<char, N> bytes;
};
template <std::size_t N>
inline PaddedTail<N> padded_tail(const char* p, std::size_t n) {
    PaddedTail<N> tail{};
    // An empty piece may have no bytes at all (a null view).
    if (n > 0) std::memcpy(tail.bytes.data(), p, n < N ? n : N);
    return tail;
}

inline constexpr std::size_t CHUNK_BYTES = 64;

// A chunk of 64 bytes, one at a time. Every chunk type has these members:
// Hits, one per byte, gathered by either and turned into a mask by bits;
// Probe, whether a zero byte is among the chunks merged into it; Splat, a
// byte in every lane, made once for many compares.
struct PlainChunk {
    using Hits = std::uint64_t;
    using Probe = bool;
    using Splat = std::uint8_t;
    const char* p;
    static PlainChunk load(const char* at) { return {at}; }
    static Splat splat(std::uint8_t byte) { return byte; }
    Hits in(Splat lo, Splat span) const {
        Hits m = 0;
        for (std::size_t i = 0; i < CHUNK_BYTES; ++i)
            m |= static_cast<Hits>(in_range(static_cast<std::uint8_t>(p[i]), lo, span)) << i;
        return m;
    }
    Hits eq(Splat byte) const { return in(byte, 0); }
    static Hits none() { return 0; }
    static Hits either(Hits a, Hits b) { return a | b; }
    static std::uint64_t bits(Hits h) { return h; }
    Probe probe() const { return std::memchr(p, 0, CHUNK_BYTES) != nullptr; }
    static Probe merge(Probe a, Probe b) { return a || b; }
    static bool has_zero(Probe a) { return a; }
};

// --- 16-byte lanes, and a chunk as four of them ---------------------------------

#if defined(KESTORIN_X86_VECTORS) || defined(KESTORIN_NEON_VECTORS)
#define KESTORIN_LANES 1
#endif

// Lanes: 16 bytes, or a mask of 16 (each 0 or FF) as its compares give.
#if defined(KESTORIN_X86_VECTORS)
struct Lanes {
    __m128i v;
    static Lanes load(const void* p) { return {_mm_loadu_si128(static_cast<const __m128i*>(p))}; }
    static Lanes splat(std::uint8_t byte) { return {_mm_set1_epi8(static_cast<char>(byte))}; }
    Lanes eq(Lanes other) const { return {_mm_cmpeq_epi8(v, other.v)}; }
    Lanes eq(std::uint8_t byte) const { return eq(splat(byte)); }
    Lanes in(Lanes lo, Lanes span) const {
        const __m128i d = _mm_sub_epi8(v, lo.v);
        return {_mm_cmpeq_epi8(_mm_min_epu8(d, span.v), d)};
    }
    Lanes in(std::uint8_t lo, std::uint8_t span) const { return in(splat(lo), splat(span)); }
    Lanes operator|(Lanes other) const { return {_mm_or_si128(v, other.v)}; }
    Lanes operator&(Lanes other) const { return {_mm_and_si128(v, other.v)}; }
    Lanes operator^(Lanes other) const { return {_mm_xor_si128(v, other.v)}; }
    Lanes least(Lanes other) const { return {_mm_min_epu8(v, other.v)}; }
    // Of a mask.
    std::uint32_t bits() const { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); }
    bool all() const { return bits() == 0xFFFF; }
    // Of bytes.
    std::uint32_t high_bits() const { return bits(); }
    bool has_zero() const { return eq(splat(0)).bits() != 0; }
    static std::uint64_t bits(Lanes a, Lanes b, Lanes c, Lanes d) {
        return a.bits() | static_cast<std::uint64_t>(b.bits()) << 16 | static_cast<std::uint64_t>(c.bits()) << 32 |
               static_cast<std::uint64_t>(d.bits()) << 48;
    }
};
#elif defined(KESTORIN_NEON_VECTORS)
struct Lanes {
    uint8x16_t v;
    static Lanes load(const void* p) { return {vld1q_u8(static_cast<const std::uint8_t*>(p))}; }
    static Lanes splat(std::uint8_t byte) { return {vdupq_n_u8(byte)}; }
    Lanes eq(Lanes other) const { return {vceqq_u8(v, other.v)}; }
    Lanes eq(std::uint8_t byte) const { return eq(splat(byte)); }
    Lanes in(Lanes lo, Lanes span) const { return {vcleq_u8(vsubq_u8(v, lo.v), span.v)}; }
    Lanes in(std::uint8_t lo, std::uint8_t span) const { return in(splat(lo), splat(span)); }
    Lanes operator|(Lanes other) const { return {vorrq_u8(v, other.v)}; }
    Lanes operator&(Lanes other) const { return {vandq_u8(v, other.v)}; }
    Lanes operator^(Lanes other) const { return {veorq_u8(v, other.v)}; }
    Lanes least(Lanes other) const { return {vminq_u8(v, other.v)}; }
    // NEON has no instruction that gathers a mask: each lane keeps the bit of
    // its place, and pairwise additions put eight lanes' bits in one byte.
    static uint8x16_t place_bits(Lanes m) {
        static constexpr std::uint8_t PLACES[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        return vandq_u8(m.v, vld1q_u8(PLACES));
    }
    std::uint32_t bits() const {
        const uint8x16_t placed = place_bits(*this);
        return vaddv_u8(vget_low_u8(placed)) | static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(placed))) << 8;
    }
    bool all() const { return vminvq_u8(v) == 0xFF; }
    std::uint32_t high_bits() const { return Lanes{vcltzq_s8(vreinterpretq_s8_u8(v))}.bits(); }
    bool has_zero() const { return vminvq_u8(v) == 0; }
    static std::uint64_t bits(Lanes a, Lanes b, Lanes c, Lanes d) {
        uint8x16_t ab = vpaddq_u8(place_bits(a), place_bits(b));
        uint8x16_t cd = vpaddq_u8(place_bits(c), place_bits(d));
        uint8x16_t abcd = vpaddq_u8(ab, cd);
        return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(abcd, abcd)), 0);
    }
};
#endif

#if defined(KESTORIN_LANES)
// A chunk as four lanes (SSE2, NEON).
struct LanesChunk {
    struct Hits {
        Lanes q[4];
    };
    using Probe = Lanes;
    using Splat = Lanes;
    Hits b;
    static LanesChunk load(const char* p) {
        return {{{Lanes::load(p), Lanes::load(p + 16), Lanes::load(p + 32), Lanes::load(p + 48)}}};
    }
    static Splat splat(std::uint8_t byte) { return Lanes::splat(byte); }
    Hits eq(Splat c) const { return {{b.q[0].eq(c), b.q[1].eq(c), b.q[2].eq(c), b.q[3].eq(c)}}; }
    Hits in(Splat l, Splat s) const { return {{b.q[0].in(l, s), b.q[1].in(l, s), b.q[2].in(l, s), b.q[3].in(l, s)}}; }
    static Hits none() {
        const Lanes z = Lanes::splat(0);
        return {{z, z, z, z}};
    }
    static Hits either(const Hits& a, const Hits& c) {
        return {{a.q[0] | c.q[0], a.q[1] | c.q[1], a.q[2] | c.q[2], a.q[3] | c.q[3]}};
    }
    static std::uint64_t bits(const Hits& h) { return Lanes::bits(h.q[0], h.q[1], h.q[2], h.q[3]); }
    // The least byte of each lane: zero somewhere when some byte is.
    Probe probe() const { return b.q[0].least(b.q[1]).least(b.q[2].least(b.q[3])); }
    static Probe merge(Probe a, Probe c) { return a.least(c); }
    static bool has_zero(Probe a) { return a.has_zero(); }
};
#endif

// --- AVX2 and AVX-512 ---------------------------------------------------------------

#define KESTORIN_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define KESTORIN_TARGET_BEGIN(isa) \
    KESTORIN_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define KESTORIN_TARGET_END _Pragma("clang attribute pop")
#else
#define KESTORIN_TARGET_BEGIN(isa) _Pragma("GCC push_options") KESTORIN_PRAGMA(GCC target(isa))
#define KESTORIN_TARGET_END _Pragma("GCC pop_options")
#endif

#if defined(KESTORIN_X86_VECTORS)
#define KESTORIN_AVX2 "avx2"
#define KESTORIN_AVX512 "avx2,avx512f,avx512bw"

KESTORIN_TARGET_BEGIN(KESTORIN_AVX2)
struct Avx2Chunk {
    struct Hits {
        __m256i low, high;
    };
    struct Probe {
        __m256i least;
    };
    using Splat = __m256i;
    Hits b;
    static Avx2Chunk load(const char* p) {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))}};
    }
    static __m256i in_range(__m256i x, __m256i lo, __m256i span) {
        const __m256i d = _mm256_sub_epi8(x, lo);
        return _mm256_cmpeq_epi8(_mm256_min_epu8(d, span), d);
    }
    static Splat splat(std::uint8_t byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    Hits eq(Splat c) const { return {_mm256_cmpeq_epi8(b.low, c), _mm256_cmpeq_epi8(b.high, c)}; }
    Hits in(Splat l, Splat s) const { return {in_range(b.low, l, s), in_range(b.high, l, s)}; }
    static Hits none() { return {_mm256_setzero_si256(), _mm256_setzero_si256()}; }
    static Hits either(Hits a, Hits c) { return {_mm256_or_si256(a.low, c.low), _mm256_or_si256(a.high, c.high)}; }
    static std::uint64_t bits(Hits h) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(h.low)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(h.high))) << 32;
    }
    Probe probe() const { return {_mm256_min_epu8(b.low, b.high)}; }
    static Probe merge(Probe a, Probe c) { return {_mm256_min_epu8(a.least, c.least)}; }
    static bool has_zero(Probe a) {
        const __m256i zeros = _mm256_cmpeq_epi8(a.least, _mm256_setzero_si256());
        return !_mm256_testz_si256(zeros, zeros);
    }
};
KESTORIN_TARGET_END

KESTORIN_TARGET_BEGIN(KESTORIN_AVX512)
// A compare gives its 64-bit mask at once.
struct Avx512Chunk {
    using Hits = __mmask64;
    struct Probe {
        __m512i least;
    };
    using Splat = __m512i;
    __m512i b;
    static Avx512Chunk load(const char* p) { return {_mm512_loadu_si512(p)}; }
    static Splat splat(std::uint8_t byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
    Hits eq(Splat c) const { return _mm512_cmpeq_epi8_mask(b, c); }
    Hits in(Splat lo, Splat span) const { return _mm512_cmple_epu8_mask(_mm512_sub_epi8(b, lo), span); }
    static Hits none() { return _cvtu64_mask64(0); }
    static Hits either(Hits a, Hits c) { return _kor_mask64(a, c); }
    static std::uint64_t bits(Hits h) { return _cvtmask64_u64(h); }
    Probe probe() const { return {b}; }
    static Probe merge(Probe a, Probe c) { return {_mm512_min_epu8(a.least, c.least)}; }
    static bool has_zero(Probe a) { return _mm512_cmpeq_epi8_mask(a.least, _mm512_setzero_si512()) != 0; }
};
KESTORIN_TARGET_END
#endif
