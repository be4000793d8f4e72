#include "textio/line_reader.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "textio/host.h"

static constexpr char CTRL_Z = 0x1A;
static constexpr std::size_t CHUNK = 64;
static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);
// A line whose newline lies this many bytes or more from its start may be
// cut by the 1023-byte rule (one byte more if it ends in CR LF), so a run
// leaves it to read_line rather than tell the two apart.
static constexpr std::size_t LONG_LINE = LINE_MOST_BYTES - 1;
static_assert(STOP_COLUMNS <= CHUNK, "a chunk's masks read at most one chunk past it");
// How long a pipe may stay empty before the writer of a live log is taken to
// have paused: shorter than anyone watching notices, longer than a feeding
// process takes between two writes.
static constexpr int LIVE_LOG_PAUSE_MS = 10;

void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity) {
    reader = LineReader{};
    reader.fd = fd;
    reader.buffer = storage;
    reader.capacity = capacity;
    reader.comes_live = host_file_id(fd).kind != HostFileId::Kind::regular;
    static const ScanVectors widest = [] {
        ScanVectors v = ScanVectors::plain;
        for (ScanVectors each : ALL_SCAN_VECTORS)
            if (scan_vectors_run_here(each)) v = each;
        return v;
    }();
    reader.vectors = widest;
}

// --- Compiling the stops ------------------------------------------------------

// Adds a first test, unless an equal one is there.
static void add_lead(RunLead& lead, std::uint8_t column, std::uint8_t lo, std::uint8_t span) {
    if (span == 0) {
        for (std::size_t t = 0; t < lead.bytes; ++t)
            if (lead.byte_column[t] == column && lead.byte[t] == lo) return;
        lead.byte_column[lead.bytes] = column;
        lead.byte[lead.bytes++] = lo;
    } else {
        for (std::size_t t = 0; t < lead.ranges; ++t)
            if (lead.range_column[t] == column && lead.lo[t] == lo && lead.span[t] == span) return;
        lead.range_column[lead.ranges] = column;
        lead.lo[lead.ranges] = lo;
        lead.span[lead.ranges++] = span;
    }
    if (CHUNK + column > lead.reach) lead.reach = CHUNK + column;
}

// The class table of the first tests, unless they look at too many
// columns or every line passes. One test alone is no dearer than the lookup.
static LeadClasses classes_of(const RunLead& lead) {
    LeadClasses classes;
    if (lead.every_line || lead.bytes + lead.ranges < 2) return classes;
    std::array<bool, STOP_COLUMNS> tested{};
    for (std::size_t t = 0; t < lead.bytes; ++t) tested[lead.byte_column[t]] = true;
    for (std::size_t t = 0; t < lead.ranges; ++t) tested[lead.range_column[t]] = true;
    std::size_t columns = 0;
    std::array<std::uint8_t, STOP_COLUMNS> bit_of{};
    for (std::size_t c = 0; c < STOP_COLUMNS; ++c) {
        if (!tested[c]) continue;
        if (columns == LeadClasses::COLUMNS) return LeadClasses{};
        classes.column[columns] = static_cast<std::uint8_t>(c);
        bit_of[c] = static_cast<std::uint8_t>(1u << columns++);
    }
    for (std::size_t t = 0; t < lead.bytes; ++t) classes.of_byte[lead.byte[t]] |= bit_of[lead.byte_column[t]];
    for (std::size_t t = 0; t < lead.ranges; ++t)
        for (unsigned x = lead.lo[t]; x <= lead.lo[t] + lead.span[t]; ++x)
            classes.of_byte[x] |= bit_of[lead.range_column[t]];
    classes.size = columns;
    return classes;
}

void reader_set_stops(LineReader& r, const LineStops& stops) {
    RunScan s;
    std::size_t count = stops.size < MAX_STOP_PATTERNS ? stops.size : MAX_STOP_PATTERNS;
    for (std::size_t k = 0; k < count; ++k) {
        const StopPattern& p = stops.patterns[k];
        std::size_t size = p.size < p.tests.size() ? p.size : p.tests.size();
        std::array<std::uint8_t, STOP_COLUMNS> lo{}, span{};
        span.fill(0xFF);
        std::size_t width = 0;
        const ByteTest* first = nullptr;
        bool possible = true;
        for (std::size_t j = 0; j < size; ++j) {
            const ByteTest& t = p.tests[j];
            // A test dropped only lets more lines stop, never fewer.
            if (t.column >= STOP_COLUMNS) continue;
            if (first == nullptr) first = &t;
            int tlo = t.digit ? '0' : static_cast<std::uint8_t>(t.byte);
            int thi = t.digit ? '9' : tlo;
            int was_lo = lo[t.column], was_hi = lo[t.column] + span[t.column];
            int new_lo = tlo > was_lo ? tlo : was_lo, new_hi = thi < was_hi ? thi : was_hi;
            possible = possible && new_lo <= new_hi;
            lo[t.column] = static_cast<std::uint8_t>(new_lo);
            span[t.column] = static_cast<std::uint8_t>(new_hi - new_lo);
            if (t.column + 1u > width) width = t.column + 1u;
        }
        if (!possible) continue;  // no line meets it
        std::size_t at = s.patterns++;
        s.lo[at] = lo;
        s.span[at] = span;
        s.width[at] = static_cast<std::uint8_t>(width);
        if (first == nullptr)
            s.lead.every_line = true;
        else if (first->digit)
            add_lead(s.lead, first->column, '0', 9);
        else
            add_lead(s.lead, first->column, static_cast<std::uint8_t>(first->byte), 0);
    }
    s.classes = classes_of(s.lead);
    r.scan = s;
    r.window.chunks = 0;
}

// --- Masks of whole chunks --------------------------------------------------

// The bytes of one chunk, one at a time: for platforms without SSE2.
struct PlainBytes {
    using Hits = std::uint64_t;  // one bit a byte
    const char* p;
    static PlainBytes load(const char* p) { return {p}; }
    static Hits none() { return 0; }
    static Hits either(Hits a, Hits b) { return a | b; }
    static std::uint64_t bits(Hits h) { return h; }
    // Bytes in lo..lo+span.
    Hits in(std::uint8_t lo, std::uint8_t span) const {
        std::uint64_t m = 0;
        for (std::size_t i = 0; i < CHUNK; ++i)
            m |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(p[i] - lo) <= span) << i;
        return m;
    }
    Hits eq(std::uint8_t byte) const { return in(byte, 0); }
    // Whether some byte is zero, gathered over chunks.
    using Probe = bool;
    Probe probe() const { return std::memchr(p, 0, CHUNK) != nullptr; }
    static Probe merge(Probe a, Probe b) { return a || b; }
    static bool has_zero(Probe a) { return a; }
    // One bit a chunk: it has a candidate, or no newline.
    static std::uint64_t loud(const std::uint64_t* candidates, const std::uint64_t* newlines, std::size_t n) {
        std::uint64_t bits = 0;
        for (std::size_t k = 0; k < n; ++k) bits |= static_cast<std::uint64_t>(candidates[k] != 0 || newlines[k] == 0) << k;
        return bits;
    }
};

#if defined(__SSE2__)
struct Sse2Bytes {
    struct Hits {
        __m128i q[4];
    };
    Hits b;
    static Sse2Bytes load(const char* p) {
        Sse2Bytes x;
        for (int i = 0; i < 4; ++i) x.b.q[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        return x;
    }
    static Hits none() { return {{_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()}}; }
    static Hits either(Hits a, const Hits& c) {
        for (int i = 0; i < 4; ++i) a.q[i] = _mm_or_si128(a.q[i], c.q[i]);
        return a;
    }
    static std::uint64_t bits(const Hits& h) {
        std::uint64_t m = 0;
        for (int i = 0; i < 4; ++i) m |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(h.q[i]))) << (16 * i);
        return m;
    }
    Hits eq(std::uint8_t byte) const {
        const __m128i c = _mm_set1_epi8(static_cast<char>(byte));
        Hits h;
        for (int i = 0; i < 4; ++i) h.q[i] = _mm_cmpeq_epi8(b.q[i], c);
        return h;
    }
    // A subtraction and an unsigned compare.
    Hits in(std::uint8_t lo, std::uint8_t span) const {
        const __m128i l = _mm_set1_epi8(static_cast<char>(lo));
        const __m128i s = _mm_set1_epi8(static_cast<char>(span));
        Hits h;
        for (int i = 0; i < 4; ++i) {
            __m128i d = _mm_sub_epi8(b.q[i], l);
            h.q[i] = _mm_cmpeq_epi8(_mm_min_epu8(d, s), d);
        }
        return h;
    }
    // The least of the bytes in each lane: zero somewhere when some byte is.
    using Probe = __m128i;
    Probe probe() const { return _mm_min_epu8(_mm_min_epu8(b.q[0], b.q[1]), _mm_min_epu8(b.q[2], b.q[3])); }
    static Probe merge(Probe a, Probe c) { return _mm_min_epu8(a, c); }
    static bool has_zero(Probe a) { return _mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) != 0; }
    static std::uint64_t loud(const std::uint64_t* candidates, const std::uint64_t* newlines, std::size_t n) {
        return PlainBytes::loud(candidates, newlines, n);
    }
};

struct Avx2Bytes {
    struct Hits {
        __m256i low, high;
    };
    Hits b;
    __attribute__((target("avx2"))) static Avx2Bytes load(const char* p) {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))}};
    }
    __attribute__((target("avx2"))) static Hits none() { return {_mm256_setzero_si256(), _mm256_setzero_si256()}; }
    __attribute__((target("avx2"))) static Hits either(Hits a, Hits c) {
        return {_mm256_or_si256(a.low, c.low), _mm256_or_si256(a.high, c.high)};
    }
    __attribute__((target("avx2"))) static std::uint64_t bits(Hits h) {
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(h.low)) |
               static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(h.high))) << 32;
    }
    __attribute__((target("avx2"))) Hits eq(std::uint8_t byte) const {
        const __m256i c = _mm256_set1_epi8(static_cast<char>(byte));
        return {_mm256_cmpeq_epi8(b.low, c), _mm256_cmpeq_epi8(b.high, c)};
    }
    __attribute__((target("avx2"))) Hits in(std::uint8_t lo, std::uint8_t span) const {
        const __m256i l = _mm256_set1_epi8(static_cast<char>(lo));
        const __m256i s = _mm256_set1_epi8(static_cast<char>(span));
        __m256i dl = _mm256_sub_epi8(b.low, l), dh = _mm256_sub_epi8(b.high, l);
        return {_mm256_cmpeq_epi8(_mm256_min_epu8(dl, s), dl), _mm256_cmpeq_epi8(_mm256_min_epu8(dh, s), dh)};
    }
    struct Probe {
        __m256i least;
    };
    __attribute__((target("avx2"))) Probe probe() const { return {_mm256_min_epu8(b.low, b.high)}; }
    __attribute__((target("avx2"))) static Probe merge(Probe a, Probe c) { return {_mm256_min_epu8(a.least, c.least)}; }
    __attribute__((target("avx2"))) static bool has_zero(Probe a) {
        __m256i zeros = _mm256_cmpeq_epi8(a.least, _mm256_setzero_si256());
        return !_mm256_testz_si256(zeros, zeros);
    }
    // Four chunks a step.
    __attribute__((target("avx2"))) static std::uint64_t loud(const std::uint64_t* candidates,
                                                              const std::uint64_t* newlines, std::size_t n) {
        std::uint64_t bits = 0;
        std::size_t k = 0;
        const __m256i none = _mm256_setzero_si256();
        for (; k + 4 <= n; k += 4) {
            __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidates + k));
            __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(newlines + k));
            __m256i quiet = _mm256_andnot_si256(_mm256_cmpeq_epi64(l, none), _mm256_cmpeq_epi64(c, none));
            bits |= static_cast<std::uint64_t>(~_mm256_movemask_pd(_mm256_castsi256_pd(quiet)) & 0xF) << k;
        }
        return k < n ? bits | PlainBytes::loud(candidates + k, newlines + k, n - k) << k : bits;
    }
};

// A 64-bit mask straight from each compare.
struct Avx512Bytes {
    using Hits = __mmask64;
    struct Probe {
        __m512i least;
    };
    __m512i b;
    __attribute__((target("avx512bw"))) static Avx512Bytes load(const char* p) { return {_mm512_loadu_si512(p)}; }
    __attribute__((target("avx512bw"))) static Hits none() { return _cvtu64_mask64(0); }
    __attribute__((target("avx512bw"))) static Hits either(Hits a, Hits c) { return _kor_mask64(a, c); }
    __attribute__((target("avx512bw"))) static std::uint64_t bits(Hits h) { return _cvtmask64_u64(h); }
    __attribute__((target("avx512bw"))) Hits eq(std::uint8_t byte) const {
        return _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(static_cast<char>(byte)));
    }
    __attribute__((target("avx512bw"))) Hits in(std::uint8_t lo, std::uint8_t span) const {
        return _mm512_cmple_epu8_mask(_mm512_sub_epi8(b, _mm512_set1_epi8(static_cast<char>(lo))),
                                      _mm512_set1_epi8(static_cast<char>(span)));
    }
    __attribute__((target("avx512bw"))) Probe probe() const { return {b}; }
    __attribute__((target("avx512bw"))) static Probe merge(Probe a, Probe c) { return {_mm512_min_epu8(a.least, c.least)}; }
    __attribute__((target("avx512bw"))) static bool has_zero(Probe a) {
        return _mm512_cmpeq_epi8_mask(a.least, _mm512_setzero_si512()) != 0;
    }
    // Eight chunks a step.
    __attribute__((target("avx512bw"))) static std::uint64_t loud(const std::uint64_t* candidates,
                                                                  const std::uint64_t* newlines, std::size_t n) {
        std::uint64_t bits = 0;
        std::size_t k = 0;
        for (; k + 8 <= n; k += 8) {
            __m512i c = _mm512_loadu_si512(candidates + k);
            __m512i l = _mm512_loadu_si512(newlines + k);
            bits |= static_cast<std::uint64_t>(_mm512_test_epi64_mask(c, c) | _mm512_testn_epi64_mask(l, l)) << k;
        }
        return k < n ? bits | PlainBytes::loud(candidates + k, newlines + k, n - k) << k : bits;
    }
};
#endif

// One chunk as masks: its newlines, and the positions whose line (if one
// starts there) passes a first test.
struct ChunkBits {
    std::uint64_t newlines, passes;
};

// p: the chunk's first byte; lead.reach bytes from it must be readable.
// BYTES, RANGES: the numbers of first tests of each kind (the usual ones
// unroll), or NO_COUNT for those of lead.
static constexpr std::size_t NO_COUNT = static_cast<std::size_t>(-1);

template <class Bytes, std::size_t BYTES, std::size_t RANGES>
static ChunkBits chunk_bits(const Bytes& here, const char* p, const RunLead& lead) {
    typename Bytes::Hits hits = Bytes::none();
    // Loaded from the column on, the bits fall on the lines' first bytes.
    const std::size_t bytes = BYTES != NO_COUNT ? BYTES : lead.bytes;
    for (std::size_t t = 0; t < bytes; ++t)
        hits = Bytes::either(hits, Bytes::load(p + lead.byte_column[t]).eq(lead.byte[t]));
    const std::size_t ranges = RANGES != NO_COUNT ? RANGES : lead.ranges;
    for (std::size_t t = 0; t < ranges; ++t)
        hits = Bytes::either(hits, Bytes::load(p + lead.range_column[t]).in(lead.lo[t], lead.span[t]));
    return {Bytes::bits(here.eq('\n')), lead.every_line ? ~std::uint64_t{0} : Bytes::bits(hits)};
}

// The zero bytes of the window's chunks, once one has been seen.
template <class Bytes>
static void find_zeros(LineReader& r) {
    ChunkWindow& w = r.window;
    for (std::size_t k = 0; k < w.chunks; ++k) {
        std::size_t at = w.base + k * CHUNK;
        std::uint64_t zeros = 0;
        if (r.end - at >= CHUNK) {
            zeros = Bytes::bits(Bytes::load(r.buffer + at).eq(0));
        } else {
            for (std::size_t i = 0; i < r.end - at; ++i) zeros |= static_cast<std::uint64_t>(r.buffer[at + i] == 0) << i;
        }
        w.zeros[k] = zeros;
        w.loud |= static_cast<std::uint64_t>(zeros != 0) << k;
    }
    w.zeros_seen = true;
}

#if defined(__SSE2__)
// With VBMI the bytes of a chunk are classed by one lookup in the table of
// the first tests (LeadClasses), split by the top bit into two 128-byte
// halves.
struct ClassTable {
    __m512i t[4];
};

__attribute__((target("avx512bw,avx512vbmi"))) static ClassTable class_table(const LeadClasses& classes) {
    ClassTable c;
    for (int i = 0; i < 4; ++i) c.t[i] = _mm512_loadu_si512(classes.of_byte.data() + 64 * i);
    return c;
}

__attribute__((target("avx512bw,avx512vbmi"))) static __m512i class_bits(__m512i x, const ClassTable& c) {
    __m512i low = _mm512_permutex2var_epi8(c.t[0], x, c.t[1]);
    __m512i high = _mm512_permutex2var_epi8(c.t[2], x, c.t[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(x), low, high);
}

// The chunks from p on, count of them, of which the next chunk after each
// is in the data too: the line starts whose byte at a tested column is of
// that column's class. A column's bits are its class bits moved down by
// the column, the next chunk's filling the top; so one load a chunk, with
// all constants in registers. COLUMNS: lead.size, or NO_COUNT.
template <std::size_t COLUMNS>
__attribute__((target("avx512bw,avx512vbmi"))) static void classed_chunks(const LeadClasses& lead, const char* p,
                                                                        std::size_t count, ChunkWindow& w,
                                                                        std::uint64_t& carried, bool& zero_seen,
                                                                        bool& ctrl_z_seen) {
    // Copies: stores into the window cannot change them.
    const std::size_t columns = COLUMNS != NO_COUNT ? COLUMNS : lead.size;
    std::array<unsigned, LeadClasses::COLUMNS> column{};
    for (std::size_t b = 0; b < columns; ++b) column[b] = lead.column[b];
    const ClassTable table = class_table(lead);
    const __m512i newline = _mm512_set1_epi8('\n'), ctrl_z = _mm512_set1_epi8(CTRL_Z);
    __m512i here = _mm512_loadu_si512(p);
    __m512i least = here;
    __m512i classes = class_bits(here, table);
    __mmask64 ctrl_zs = _cvtu64_mask64(0);
    std::uint64_t nl_carried = carried;
    for (std::size_t k = 0; k < count; ++k) {
        const __m512i next = _mm512_loadu_si512(p + (k + 1) * CHUNK);
        const __m512i next_classes = class_bits(next, table);
        least = _mm512_min_epu8(least, here);
        ctrl_zs = _kor_mask64(ctrl_zs, _mm512_cmpeq_epi8_mask(here, ctrl_z));
        const std::uint64_t newlines = _cvtmask64_u64(_mm512_cmpeq_epi8_mask(here, newline));
        std::uint64_t passes = 0;
        for (std::size_t b = 0; b < columns; ++b) {
            const __m512i bit = _mm512_set1_epi8(static_cast<char>(1u << b));
            const std::uint64_t at = _cvtmask64_u64(_mm512_test_epi8_mask(classes, bit));
            if (column[b] == 0) {
                passes |= at;
            } else {
                const std::uint64_t after = _cvtmask64_u64(_mm512_test_epi8_mask(next_classes, bit));
                passes |= at >> column[b] | after << (CHUNK - column[b]);
            }
        }
        w.newlines[k] = newlines;
        w.candidates[k] = (newlines << 1 | nl_carried) & passes;
        nl_carried = newlines >> 63;
        here = next;
        classes = next_classes;
    }
    carried = nl_carried;
    zero_seen = _mm512_cmpeq_epi8_mask(least, _mm512_setzero_si512()) != 0;
    ctrl_z_seen = _cvtmask64_u64(ctrl_zs) != 0;
}
#endif

// Makes the window start at the chunk at base (which holds data). Bits of
// bytes past the end of the data stay clear; those bytes are not read.
// COLUMNS: 0 to test each chunk for each first test, or the columns of
// the class table (see classed_chunks) as there.
template <class Bytes, std::size_t BYTES, std::size_t RANGES, std::size_t COLUMNS = 0>
static void fill_with(LineReader& r, std::size_t base) {
    // Copies: stores into the window cannot change them.
    const RunLead lead = r.scan.lead;
    const char* const buffer = r.buffer;
    const std::size_t end = r.end;
    ChunkWindow& w = r.window;
    std::size_t with_data = (end - base + CHUNK - 1) / CHUNK;
    std::size_t n = with_data < ChunkWindow::CHUNKS ? with_data : ChunkWindow::CHUNKS;
    // Chunks before this one have all the bytes from their start that
    // their masks are made of in the data.
    const std::size_t reach = COLUMNS == 0 || lead.reach > 2 * CHUNK ? lead.reach : 2 * CHUNK;
    std::size_t inside = end - base >= reach ? (end - base - reach) / CHUNK + 1 : 0;
    if (inside > n) inside = n;
    std::uint64_t carried = base > 0 && buffer[base - 1] == '\n';
    bool zero_seen = false;
    bool ctrl_z_seen = false;
    std::size_t k = 0;
    if constexpr (COLUMNS != 0) {
#if defined(__SSE2__)
        if (inside > 0) classed_chunks<COLUMNS>(r.scan.classes, buffer + base, inside, w, carried, zero_seen, ctrl_z_seen);
        k = inside;
#endif
    } else if (inside > 0) {
        auto probe = Bytes::load(buffer + base).probe();
        typename Bytes::Hits ctrl_z = Bytes::none();
        for (; k < inside; ++k) {
            const char* p = buffer + base + k * CHUNK;
            const Bytes here = Bytes::load(p);
            probe = Bytes::merge(probe, here.probe());
            ctrl_z = Bytes::either(ctrl_z, here.eq(CTRL_Z));
            ChunkBits c = chunk_bits<Bytes, BYTES, RANGES>(here, p, lead);
            std::uint64_t candidates = (c.newlines << 1 | carried) & c.passes;
            carried = c.newlines >> 63;
            w.newlines[k] = c.newlines;
            w.candidates[k] = candidates;
        }
        zero_seen = Bytes::has_zero(probe);
        ctrl_z_seen = Bytes::bits(ctrl_z) != 0;
    }
    for (; k < n; ++k) {
        // The end of the data is near: its bytes in a zeroed copy.
        std::size_t at = base + k * CHUNK;
        alignas(CHUNK) char near_end[2 * CHUNK] = {};
        std::memcpy(near_end, buffer + at, end - at < sizeof near_end ? end - at : sizeof near_end);
        const Bytes here = Bytes::load(near_end);
        ChunkBits c = chunk_bits<Bytes, BYTES, RANGES>(here, near_end, lead);
        std::uint64_t data = end - at >= CHUNK ? ~std::uint64_t{0} : (std::uint64_t{1} << (end - at)) - 1;
        std::size_t here_bytes = end - at < CHUNK ? end - at : CHUNK;
        zero_seen = zero_seen || std::memchr(near_end, 0, here_bytes) != nullptr;
        ctrl_z_seen = ctrl_z_seen || std::memchr(near_end, CTRL_Z, here_bytes) != nullptr;
        c.newlines &= data;
        std::uint64_t candidates = (c.newlines << 1 | carried) & c.passes;
        carried = c.newlines >> 63;
        w.newlines[k] = c.newlines;
        w.candidates[k] = candidates;
    }
    w.loud = Bytes::loud(w.candidates.data(), w.newlines.data(), n);
    w.base = base;
    w.chunks = n;
    // Ctrl-Z ends the input: the window is made again for the shorter data.
    // Chunks are looked at in order, so the bytes not yet searched begin at
    // base or after it; were there a gap, it is searched too.
    std::size_t covered = base + n * CHUNK < end ? base + n * CHUNK : end;
    if (r.checked < covered) {
        if (ctrl_z_seen || r.checked < base) {
            if (const void* eof = std::memchr(buffer + r.checked, CTRL_Z, covered - r.checked)) {
                r.end = r.checked = static_cast<std::size_t>(static_cast<const char*>(eof) - buffer);
                r.at_end = true;
                w.chunks = 0;
                if (r.end > base) fill_with<Bytes, BYTES, RANGES, COLUMNS>(r, base);
                return;
            }
        }
        r.checked = covered;
    }
    if (zero_seen) {
        find_zeros<Bytes>(r);
    } else if (w.zeros_seen) {
        w.zeros.fill(0);
        w.zeros_seen = false;
    }
}

// The first tests of the usual settings unrolled: the rooms' digit, with the
// dated listing's, each with the prompts' four bytes or without them.
template <class Bytes>
static void fill_any(LineReader& r, std::size_t base) {
    const RunLead& lead = r.scan.lead;
    if (lead.bytes == 0 && lead.ranges == 1)
        fill_with<Bytes, 0, 1>(r, base);
    else if (lead.bytes == 0 && lead.ranges == 2)
        fill_with<Bytes, 0, 2>(r, base);
    else if (lead.bytes == 4 && lead.ranges == 1)
        fill_with<Bytes, 4, 1>(r, base);
    else if (lead.bytes == 4 && lead.ranges == 2)
        fill_with<Bytes, 4, 2>(r, base);
    else
        fill_with<Bytes, NO_COUNT, NO_COUNT>(r, base);
}

#if defined(__SSE2__)
__attribute__((target("avx2"), flatten)) static void fill_avx2(LineReader& r, std::size_t base) {
    fill_any<Avx2Bytes>(r, base);
}

__attribute__((target("avx512bw"), flatten)) static void fill_avx512(LineReader& r, std::size_t base) {
    fill_any<Avx512Bytes>(r, base);
}

// The usual settings test one column (the rooms' digit) or two (with the
// dated listing's, or the prompts' second bytes).
__attribute__((target("avx512bw,avx512vbmi"), flatten)) static void fill_classed(LineReader& r, std::size_t base) {
    const std::size_t columns = r.scan.classes.size;
    if (columns == 1)
        fill_with<Avx512Bytes, NO_COUNT, NO_COUNT, 1>(r, base);
    else if (columns == 2)
        fill_with<Avx512Bytes, NO_COUNT, NO_COUNT, 2>(r, base);
    else
        fill_with<Avx512Bytes, NO_COUNT, NO_COUNT, NO_COUNT>(r, base);
}
#endif

bool scan_vectors_run_here(ScanVectors vectors) {
    switch (vectors) {
    case ScanVectors::plain: return true;
#if defined(__SSE2__)
    case ScanVectors::sse2: return true;
    case ScanVectors::avx2: return __builtin_cpu_supports("avx2");
    case ScanVectors::avx512: return __builtin_cpu_supports("avx512bw");
    case ScanVectors::avx512_vbmi: return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#endif
    default: return false;
    }
}

static void fill_window(LineReader& r, std::size_t base) {
    switch (r.vectors) {
#if defined(__SSE2__)
    case ScanVectors::avx512_vbmi:
        // The class table is built only for first tests of few columns.
        if (r.scan.classes.size > 0) {
            fill_classed(r, base);
            break;
        }
        [[fallthrough]];
    case ScanVectors::avx512: fill_avx512(r, base); break;
    case ScanVectors::avx2: fill_avx2(r, base); break;
    case ScanVectors::sse2: fill_any<Sse2Bytes>(r, base); break;
#endif
    default: fill_any<PlainBytes>(r, base); break;
    }
}

// The window's index of the chunk at base (which held data), filling the
// window from there when it does not hold it; NOT_FOUND when a Ctrl-Z found
// on the way ends the data before it.
static std::size_t chunk_at(LineReader& r, std::size_t base) {
    std::size_t i = (base - r.window.base) / CHUNK;  // huge when base is before the window
    if (i < r.window.chunks) return i;
    fill_window(r, base);
    return r.window.chunks > 0 && r.window.base == base ? 0 : NOT_FOUND;
}

// Makes a whole line window of bytes available, unless the input ends
// first. Bytes left from the last block move to the front. Ctrl-Z ends the
// input: the chunks are looked through for it as they are first looked at,
// but the bytes in hand are searched before reading on, since reading past
// a Ctrl-Z could wait for input that is no part of the log.
static void refill(LineReader& r) {
    std::size_t kept = r.end - r.start;
    if (kept > 0 && r.start > 0) std::memmove(r.buffer, r.buffer + r.start, kept);
    r.checked = r.checked > r.start ? r.checked - r.start : 0;
    r.start = 0;
    r.end = kept;
    r.window.chunks = 0;
    while (r.end < LINE_WINDOW_BYTES && !r.at_end) {
        if (auto* eof = static_cast<char*>(std::memchr(r.buffer + r.checked, CTRL_Z, r.end - r.checked))) {
            r.end = static_cast<std::size_t>(eof - r.buffer);
            r.at_end = true;
        }
        r.checked = r.end;
        if (r.at_end) break;
        if (r.may_wait) {
            // A live log (tail -f): a whole line in hand is handled before
            // reading on, and what is ready to be written goes out first
            // when the next read would really wait. Input that is waiting,
            // or comes at once, is gathered on, so a pipe's messages still
            // leave whole.
            if (std::memchr(r.buffer, '\n', r.end) != nullptr) break;
            if (r.before_wait != nullptr && !host_input_ready(r.fd, LIVE_LOG_PAUSE_MS)) r.before_wait();
        }
        const std::size_t asked = r.capacity - r.end;
        long n = r.read(r.fd, r.buffer + r.end, asked, r.error);
        if (n <= 0) {
            r.failed = n < 0;
            r.at_end = true;
            break;
        }
        r.end += static_cast<std::size_t>(n);
        r.may_wait = r.comes_live && static_cast<std::size_t>(n) < asked;
    }
}

// --- Lines --------------------------------------------------------------------

// The first newline at or after from and before limit, or NOT_FOUND. zero
// gets the first zero byte from `from` on before that newline (or, without
// one, at least until limit), or NOT_FOUND.
static std::size_t find_newline(LineReader& r, std::size_t from, std::size_t limit, std::size_t& zero) {
    zero = NOT_FOUND;
    for (std::size_t base = from & ~(CHUNK - 1); base < limit; base += CHUNK) {
        std::size_t i = chunk_at(r, base);
        if (i == NOT_FOUND) return NOT_FOUND;
        std::uint64_t unread = ~std::uint64_t{0} << (from > base ? from - base : 0);
        std::uint64_t nl = r.window.newlines[i] & unread;
        std::uint64_t zeros = r.window.zeros[i] & unread & ((nl & (0 - nl)) - 1);
        if (zero == NOT_FOUND && zeros != 0) zero = base + static_cast<std::size_t>(__builtin_ctzll(zeros));
        if (nl != 0) {
            std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(nl));
            return at < limit ? at : NOT_FOUND;
        }
    }
    return NOT_FOUND;
}

bool read_line(LineReader& r, Line& line) {
    if (reader_will_move(r)) refill(r);
    std::size_t avail = 0, window = 0, lf = NOT_FOUND, zero = NOT_FOUND;
    // The line's chunks are looked at before its bytes; a Ctrl-Z found there
    // ends the input sooner, and the line is looked for again.
    do {
        avail = r.end - r.start;
        if (avail == 0) return false;
        window = avail < LINE_WINDOW_BYTES ? avail : LINE_WINDOW_BYTES;
        lf = find_newline(r, r.start, r.start + window, zero);
    } while (r.end - r.start != avail);

    const char* p = r.buffer + r.start;

    // Where the LF stands, or the window's end when there is none in it.
    std::size_t lf_at = lf == NOT_FOUND ? window : lf - r.start;
    bool crlf = lf_at < window && lf_at > 0 && p[lf_at - 1] == '\r';
    // What the line holds up to its newline, which counts as one byte even as
    // CR LF: so 1022 bytes and CR LF still make one line.
    std::size_t holds = crlf ? lf_at : lf_at + 1;

    // text: bytes before the newline; used: bytes of the buffer this read takes.
    std::size_t text = 0;
    std::size_t used = 0;
    line.newline = lf_at < window && holds <= LINE_MOST_BYTES;
    line.crlf = line.newline && crlf;
    if (line.newline) {
        text = crlf ? lf_at - 1 : lf_at;
        used = lf_at + 1;
    } else {
        // No newline within reach: the line is as many bytes as it can hold.
        text = used = window < LINE_MOST_BYTES ? window : LINE_MOST_BYTES;
    }

    std::size_t out = used;
    if (zero != NOT_FOUND && zero - r.start < text) {
        // A zero byte ends the line: the rest of this read, newline included, is dropped.
        text = out = zero - r.start;
        line.newline = false;
    }
    line.text = std::string_view(p, text);
    line.out = std::string_view(p, out);
    r.start += used;
    return true;
}

// --- Runs ---------------------------------------------------------------------

// Whether the line that starts at `at` meets a stop pattern. A byte past the
// end of the data passes no test: a line that ends before it has no byte there.
static bool meets_a_pattern(const LineReader& r, std::size_t at) {
    const RunScan& s = r.scan;
    const auto* p = reinterpret_cast<const std::uint8_t*>(r.buffer + at);
    std::size_t room = r.end - at;
#if defined(__SSE2__)
    if (room >= STOP_COLUMNS) {
        // All the columns tests look at, in three vectors, for every pattern.
        __m128i bytes[STOP_COLUMNS / 16];
        for (std::size_t b = 0; b < STOP_COLUMNS / 16; ++b) bytes[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * b));
        for (std::size_t k = 0; k < s.patterns; ++k) {
            bool all = true;
            for (std::size_t b = 0; all && 16 * b < s.width[k]; ++b) {
                __m128i d = _mm_sub_epi8(bytes[b], _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.lo[k].data() + 16 * b)));
                __m128i span = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.span[k].data() + 16 * b));
                all = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, span), d)) == 0xFFFF;
            }
            if (all) return true;
        }
        return false;
    }
#endif
    for (std::size_t k = 0; k < s.patterns; ++k) {
        std::size_t width = s.width[k];
        if (width > room) continue;
        bool all = true;
        for (std::size_t i = 0; all && i < width; ++i)
            all = static_cast<std::uint8_t>(p[i] - s.lo[k][i]) <= s.span[k][i];
        if (all) return true;
    }
    return false;
}

// The first line that starts in the chunk at base and holds its first zero
// byte or meets a pattern, or NOT_FOUND. starts: where lines start after a
// newline in the chunk; line: where the line open at its first byte starts.
static std::size_t first_stop_in(const LineReader& r, std::size_t base, std::uint64_t starts,
                                 std::uint64_t candidates, std::uint64_t zeros, std::size_t line) {
    std::size_t stop = NOT_FOUND;
    if (zeros != 0) {
        unsigned z = static_cast<unsigned>(__builtin_ctzll(zeros));
        std::uint64_t before = starts & (~std::uint64_t{0} >> (63 - z));
        stop = before != 0 ? base + 63 - static_cast<std::size_t>(__builtin_clzll(before)) : line;
        // Only a line before that one can stop the run first.
        candidates &= stop > base ? ~std::uint64_t{0} >> (CHUNK - (stop - base)) : 0;
    }
    for (; candidates != 0; candidates &= candidates - 1) {
        std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(candidates));
        if (meets_a_pattern(r, at)) return at;
    }
    return stop;
}

std::string_view read_run(LineReader& r) {
    if (reader_will_move(r) || r.start >= r.end) return {};
    const std::size_t from = r.start;
    // A line that starts where no newline ends one (at the start of the
    // buffer, or after a cut by the 1023-byte rule) is no candidate of the
    // window: it is tried here.
    if ((from == 0 || r.buffer[from - 1] != '\n') && meets_a_pattern(r, from)) return {};
    std::size_t i = chunk_at(r, from & ~(CHUNK - 1));
    if (i == NOT_FOUND) return {};
    const ChunkWindow& w = r.window;
    // Bits of bytes already read are no part of the run.
    std::uint64_t unread = ~std::uint64_t{0} << (from & (CHUNK - 1));
    std::uint64_t nl = w.newlines[i] & unread;
    std::uint64_t hits = (w.candidates[i] | w.zeros[i]) & unread;
    // Where the line open at the chunk's first byte starts.
    std::size_t line = from;
    std::size_t stop = NOT_FOUND;
    for (;;) {
        std::size_t base = w.base + i * CHUNK;
        std::size_t next = i + 1;
        // A candidate or zero byte, no newline, or an open line that began
        // long enough ago to end in this chunk, or after it, with too many
        // bytes for a run.
        if (__builtin_expect(hits != 0 || nl == 0 || base + CHUNK - line >= LONG_LINE, 0)) {
            std::size_t reach = nl != 0 ? base + static_cast<std::size_t>(__builtin_ctzll(nl)) : base + CHUNK;
            if (reach - line >= LONG_LINE) {
                stop = line;
                break;
            }
            if (hits != 0) {
                stop = first_stop_in(r, base, nl << 1, hits & w.candidates[i], hits & w.zeros[i], line);
                if (stop != NOT_FOUND) break;
            }
        }
        if (nl != 0) line = base + CHUNK - static_cast<std::size_t>(__builtin_clzll(nl));
        // The chunks after it that need no look: each has a newline and no
        // candidate or zero byte, and the line open into the first of them
        // is short enough to end there as a whole line. The line open after
        // them starts after the last newline of the last one.
        if (base + 2 * CHUNK - line < LONG_LINE) {
            std::uint64_t loud = next < ChunkWindow::CHUNKS ? w.loud >> next : 0;
            std::size_t quiet = loud != 0 ? static_cast<std::size_t>(__builtin_ctzll(loud)) : ChunkWindow::CHUNKS;
            if (quiet > w.chunks - next) quiet = w.chunks - next;
            if (quiet > 0) {
                next += quiet;
                line = w.base + next * CHUNK - static_cast<std::size_t>(__builtin_clzll(w.newlines[next - 1]));
            }
        }
        if (next < w.chunks) {
            i = next;
        } else {
            base = w.base + next * CHUNK;
            if (base >= r.end) break;
            i = chunk_at(r, base);
            if (i == NOT_FOUND) break;
        }
        nl = w.newlines[i];
        hits = w.candidates[i] | w.zeros[i];
    }
    // Without a stop the run ends where the last line with a newline does.
    std::size_t to = stop != NOT_FOUND ? stop : line;
    std::string_view run(r.buffer + from, to - from);
    r.start = to;
    return run;
}
