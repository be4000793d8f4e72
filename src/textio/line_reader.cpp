#include "textio/line_reader.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "textio/host.h"

static constexpr char CTRL_Z = 0x1A;
static constexpr std::size_t CHUNK = 64;
static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity) {
    reader = LineReader{};
    reader.fd = fd;
    reader.buffer = storage;
    reader.capacity = capacity;
}

// The first byte from p on that is stop or zero, or end. Lines free of
// both are the common case, so this one scan replaces two.
#if defined(__SSE2__)
// Bytes equal to s or to zero, in the 32 at p.
#define KESTORIN_HITS_AT(p) \
    _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), s), \
                    _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), z))

__attribute__((target("avx2"))) static const char* find_stop_avx2(const char* p, const char* end, char stop) {
    const __m256i s = _mm256_set1_epi8(stop);
    const __m256i z = _mm256_setzero_si256();
    // Four vectors a step, tested together: hits are rare.
    for (; end - p >= 128; p += 128) {
        __m256i any = _mm256_or_si256(_mm256_or_si256(KESTORIN_HITS_AT(p), KESTORIN_HITS_AT(p + 32)),
                                      _mm256_or_si256(KESTORIN_HITS_AT(p + 64), KESTORIN_HITS_AT(p + 96)));
        if (!_mm256_testz_si256(any, any)) break;
    }
    for (; end - p >= 32; p += 32) {
        auto hits = static_cast<unsigned>(_mm256_movemask_epi8(KESTORIN_HITS_AT(p)));
        if (hits != 0) return p + __builtin_ctz(hits);
    }
    return p;
}
#undef KESTORIN_HITS_AT

static const char* find_stop_sse2(const char* p, const char* end, char stop) {
    const __m128i s = _mm_set1_epi8(stop);
    const __m128i z = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, s), _mm_cmpeq_epi8(bytes, z))));
        if (hits != 0) return p + __builtin_ctz(hits);
    }
    return p;
}
#endif

static const char* find_stop(const char* p, const char* end, char stop) {
#if defined(__SSE2__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    p = avx2 ? find_stop_avx2(p, end, stop) : find_stop_sse2(p, end, stop);
#endif
    while (p < end && *p != stop && *p != 0) ++p;
    return p;
}

// Makes a whole line window of bytes available, unless the input ends
// first. Bytes left from the last block move to the front.
static void refill(LineReader& r) {
    std::size_t kept = r.end - r.start;
    if (kept > 0 && r.start > 0) std::memmove(r.buffer, r.buffer + r.start, kept);
    r.start = 0;
    r.end = kept;
    r.mask_base = NOT_FOUND;
    r.next_stop = 0;
    r.no_run_until = 0;
    while (r.end < LINE_WINDOW_BYTES && !r.at_end) {
        long n = host_read(r.fd, r.buffer + r.end, r.capacity - r.end);
        if (n <= 0) {
            r.failed = n < 0;
            r.at_end = true;
            break;
        }
        char* fresh = r.buffer + r.end;
        if (auto* eof = static_cast<char*>(std::memchr(fresh, CTRL_Z, static_cast<std::size_t>(n)))) {
            r.end += static_cast<std::size_t>(eof - fresh);
            r.at_end = true;
            break;
        }
        r.end += static_cast<std::size_t>(n);
    }
}

// One bit for each newline among the 64 bytes at base. Bytes past the end of
// the input may give bits too; callers ignore those.
static std::uint64_t newline_mask(const LineReader& r, std::size_t base) {
    const char* p = r.buffer + base;
#if defined(__SSE2__)
    if (base + CHUNK <= r.capacity) {
        const __m128i nl = _mm_set1_epi8('\n');
        std::uint64_t mask = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, nl)));
            mask |= static_cast<std::uint64_t>(bits) << (16 * k);
        }
        return mask;
    }
#endif
    std::uint64_t mask = 0;
    std::size_t n = r.end - base < CHUNK ? r.end - base : CHUNK;
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] == '\n') mask |= std::uint64_t{1} << i;
    return mask;
}

// The first newline at or after from and before limit, or NOT_FOUND.
static std::size_t find_newline(LineReader& r, std::size_t from, std::size_t limit) {
    for (std::size_t base = from & ~(CHUNK - 1); base < limit; base += CHUNK) {
        if (base != r.mask_base) {
            r.mask_base = base;
            r.newlines = newline_mask(r, base);
        }
        std::uint64_t mask = r.newlines;
        if (from > base) mask &= ~std::uint64_t{0} << (from - base);
        if (mask != 0) {
            std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(mask));
            return at < limit ? at : NOT_FOUND;
        }
    }
    return NOT_FOUND;
}

bool read_line(LineReader& r, Line& line) {
    if (reader_will_move(r)) refill(r);
    std::size_t avail = r.end - r.start;
    if (avail == 0) return false;

    const char* p = r.buffer + r.start;
    std::size_t window = avail < LINE_WINDOW_BYTES ? avail : LINE_WINDOW_BYTES;
    std::size_t lf = find_newline(r, r.start, r.start + window);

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
    if (const void* zero = std::memchr(p, 0, text)) {
        // A zero byte ends the line: the rest of this read, newline included, is dropped.
        text = out = static_cast<std::size_t>(static_cast<const char*>(zero) - p);
        line.newline = false;
    }
    line.text = std::string_view(p, text);
    line.out = std::string_view(p, out);
    r.start += used;
    return true;
}

std::string_view read_run(LineReader& r, char stop) {
    if (reader_will_move(r) || r.start < r.no_run_until) return {};
    if (r.next_stop < r.start || (r.next_stop < r.end && r.buffer[r.next_stop] != stop && r.buffer[r.next_stop] != 0))
        r.next_stop = static_cast<std::size_t>(find_stop(r.buffer + r.start, r.buffer + r.end, stop) - r.buffer);
    std::size_t limit = r.next_stop;
    // Every byte after a newline starts a line, whatever the 1023-byte rule
    // did before it, so the run ends after the last newline before limit.
    std::size_t at = limit;
    while (at > r.start && r.buffer[at - 1] != '\n') --at;
    if (at == r.start) {
        // Nothing to take until reading passes limit; don't look again before.
        r.no_run_until = limit;
        return {};
    }
    std::string_view run(r.buffer + r.start, at - r.start);
    r.start = at;
    return run;
}
