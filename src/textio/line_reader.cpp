#include "textio/line_reader.h"

#include <cstring>

#include "host/host.h"
#include "encoding/text_encoding.h"
#include "vectors/vectors.h"

static constexpr std::size_t CHUNK = CHUNK_BYTES;
static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);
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
    reader.scan = scan_for(LineStops{});
}

void reader_open_range(LineReader& reader, int fd, char* storage, std::size_t capacity, long long from,
                       long long to) {
    reader = LineReader{};
    reader.fd = fd;
    reader.buffer = storage;
    reader.capacity = capacity;
    reader.at = from;
    reader.read_to = from;
    reader.until = to;
    reader.at_end = to >= 0 && from >= to;
}

void reader_set_stops(LineReader& r, const LineStops& stops) {
    r.scan = scan_for(stops);
    r.window.chunks = 0;
}

void reader_set_scan(LineReader& r, const ChunkScan& scan) {
    r.scan = scan;
    r.window.chunks = 0;
}

// Makes the window start at the chunk at base (which holds data). Ctrl-Z
// ends the input: the window is made again for the shorter data. Chunks
// are looked at in order, so the bytes not yet searched begin at base or
// after it; were there a gap, it is searched too.
static void fill_window(LineReader& r, std::size_t base) {
    const bool ctrl_z_seen = scan_window(r.scan, r.buffer, r.end, base, r.window);
    const std::size_t covered = base + r.window.chunks * CHUNK < r.end ? base + r.window.chunks * CHUNK : r.end;
    if (r.checked >= covered) return;
    if (ctrl_z_seen || r.checked < base) {
        if (const void* eof = std::memchr(r.buffer + r.checked, CTRL_Z, covered - r.checked)) {
            const auto at = static_cast<std::size_t>(static_cast<const char*>(eof) - r.buffer);
            r.ctrl_z_at = r.read_to - static_cast<long long>(r.end - at);
            r.end = r.checked = at;
            r.at_end = r.ctrl_z = true;
            r.window.chunks = 0;
            if (r.end > base) scan_window(r.scan, r.buffer, r.end, base, r.window);
            return;
        }
    }
    r.checked = covered;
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
// first. Bytes left from the last block move to the front, unless (reading
// by position) there is room after them. Ctrl-Z ends the
// input: the chunks are looked through for it as they are first looked at,
// but the bytes in hand are searched before reading on, since reading past
// a Ctrl-Z could wait for input that is no part of the log.
static void refill(LineReader& r) {
    if (reader_will_move(r)) {
        std::size_t kept = r.end - r.start;
        if (kept > 0 && r.start > 0) std::memmove(r.buffer, r.buffer + r.start, kept);
        r.checked = r.checked > r.start ? r.checked - r.start : 0;
        r.start = 0;
        r.end = kept;
    }
    // The last chunk's masks knew nothing of the bytes that follow.
    r.window.chunks = 0;
    while (r.end - r.start < LINE_WINDOW_BYTES && !r.at_end) {
        if (auto* eof = static_cast<char*>(std::memchr(r.buffer + r.checked, CTRL_Z, r.end - r.checked))) {
            const auto at = static_cast<std::size_t>(eof - r.buffer);
            r.ctrl_z_at = r.read_to - static_cast<long long>(r.end - at);
            r.end = at;
            r.at_end = r.ctrl_z = true;
        }
        r.checked = r.end;
        if (r.at_end) break;
        if (r.may_wait) {
            // A live log (tail -f): a whole line in hand is handled before
            // reading on, and what is ready to be written goes out first
            // when the next read would really wait. Input that is waiting,
            // or comes at once, is gathered on, so a pipe's messages still
            // leave whole.
            if (std::memchr(r.buffer + r.start, '\n', r.end - r.start) != nullptr) break;
            if (r.before_wait != nullptr && !host_input_ready(r.fd, LIVE_LOG_PAUSE_MS)) r.before_wait();
        }
        std::size_t asked = r.capacity - r.end;
        long n = 0;
        if (r.at < 0) {
            n = r.read(r.fd, r.buffer + r.end, asked, r.error);
        } else {
            if (r.until >= 0 && static_cast<long long>(asked) > r.until - r.at)
                asked = static_cast<std::size_t>(r.until - r.at);
            n = r.read_at(r.fd, r.buffer + r.end, asked, r.at, r.error);
            r.file_ended = n == 0;
            if (n > 0) r.at += n;
        }
        if (n <= 0) {
            r.failed = n < 0;
            r.at_end = true;
            break;
        }
        r.end += static_cast<std::size_t>(n);
        r.read_to += n;
        r.may_wait = r.comes_live && static_cast<std::size_t>(n) < asked;
        // A range read to its end needs no read that answers nothing.
        if (r.at >= 0 && r.at == r.until) r.at_end = true;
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
        if (zero == NOT_FOUND && zeros != 0) zero = base + lowest_bit(zeros);
        if (nl != 0) {
            std::size_t at = base + lowest_bit(nl);
            return at < limit ? at : NOT_FOUND;
        }
    }
    return NOT_FOUND;
}

bool read_line(LineReader& r, Line& line) {
    if (reader_wants_bytes(r)) refill(r);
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

// Whether the line that starts at `at` fits a stop.
static bool fits_a_stop_at(const LineReader& r, std::size_t at) { return fits_a_stop(r.scan, r.buffer + at, r.end - at); }

// The first line that starts in the chunk at base and holds its first zero
// byte or fits a stop, or NOT_FOUND. starts: where lines start after a
// newline in the chunk; line: where the line open at its first byte starts.
static std::size_t first_stop_in(const LineReader& r, std::size_t base, std::uint64_t starts,
                                 std::uint64_t candidates, std::uint64_t zeros, std::size_t line) {
    std::size_t stop = NOT_FOUND;
    if (zeros != 0) {
        std::uint64_t before = starts & (~std::uint64_t{0} >> (63 - lowest_bit(zeros)));
        stop = before != 0 ? base + highest_bit(before) : line;
        // Only a line before that one can stop the run first.
        candidates &= stop > base ? ~std::uint64_t{0} >> (CHUNK - (stop - base)) : 0;
    }
    for (; candidates != 0; candidates &= candidates - 1) {
        std::size_t at = base + lowest_bit(candidates);
        if (fits_a_stop_at(r, at)) return at;
    }
    return stop;
}

std::string_view read_run(LineReader& r) {
    if (reader_wants_bytes(r) || r.start >= r.end) return {};
    const std::size_t from = r.start;
    // A line that starts where no newline ends one (at the start of the
    // buffer, or after a cut by the 1023-byte rule) is no candidate of the
    // window: it is tried here.
    if ((from == 0 || r.buffer[from - 1] != '\n') && fits_a_stop_at(r, from)) return {};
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
        if (hits != 0 || nl == 0 || base + CHUNK - line >= LONG_LINE) [[unlikely]] {
            std::size_t reach = nl != 0 ? base + lowest_bit(nl) : base + CHUNK;
            if (reach - line >= LONG_LINE) {
                stop = line;
                break;
            }
            if (hits != 0) {
                stop = first_stop_in(r, base, nl << 1, hits & w.candidates[i], hits & w.zeros[i], line);
                if (stop != NOT_FOUND) break;
            }
        }
        if (nl != 0) line = base + highest_bit(nl) + 1;
        // The chunks after it that need no look: each has a newline and no
        // candidate or zero byte, and the line open into the first of them
        // is short enough to end there as a whole line. The line open after
        // them starts after the last newline of the last one.
        if (base + 2 * CHUNK - line < LONG_LINE) {
            std::uint64_t not_quiet = next < ChunkWindow::CHUNKS ? w.not_quiet >> next : 0;
            std::size_t quiet = not_quiet != 0 ? lowest_bit(not_quiet) : ChunkWindow::CHUNKS;
            if (quiet > w.chunks - next) quiet = w.chunks - next;
            if (quiet > 0) {
                next += quiet;
                line = w.base + (next - 1) * CHUNK + highest_bit(w.newlines[next - 1]) + 1;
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
