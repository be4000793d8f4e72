#include "textio/line_reader.h"

#include <cstring>

#include "textio/host.h"

static constexpr char CTRL_Z = 0x1A;

void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity) {
    reader = LineReader{};
    reader.fd = fd;
    reader.buffer = storage;
    reader.capacity = capacity;
}

static void find_next_zero(LineReader& r) {
    const void* zero = std::memchr(r.buffer + r.start, 0, r.end - r.start);
    r.next_zero = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - r.buffer) : r.end;
}

// Makes at least one whole line's worth of bytes available, unless the input
// ends first. Bytes left from the last block move to the front.
static void refill(LineReader& r) {
    std::size_t kept = r.end - r.start;
    if (kept > 0 && r.start > 0) std::memmove(r.buffer, r.buffer + r.start, kept);
    r.start = 0;
    r.end = kept;
    while (r.end < LINE_MAX_BYTES && !r.at_end) {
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
    find_next_zero(r);
}

bool read_line(LineReader& r, Line& line) {
    if (r.end - r.start < LINE_MAX_BYTES && !r.at_end) refill(r);
    std::size_t avail = r.end - r.start;
    if (avail == 0) return false;

    const char* p = r.buffer + r.start;
    std::size_t window = avail < LINE_MAX_BYTES ? avail : LINE_MAX_BYTES;
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', window));

    // text: bytes before the newline; used: bytes of the buffer this read takes.
    std::size_t text = 0;
    std::size_t used = 0;
    line.newline = false;
    line.crlf = false;
    if (lf != nullptr) {
        auto i = static_cast<std::size_t>(lf - p);
        if (i > 0 && p[i - 1] == '\r') {
            // CR LF counts as one byte, so it still fits when the LF is the 1025th byte.
            text = i - 1;
            used = i + 1;
            line.newline = true;
            line.crlf = true;
        } else if (i + 1 < LINE_MAX_BYTES) {
            text = i;
            used = i + 1;
            line.newline = true;
        } else {
            text = used = LINE_MAX_BYTES - 1;
        }
    } else {
        text = used = window < LINE_MAX_BYTES ? window : LINE_MAX_BYTES - 1;
    }

    std::size_t out = used;
    if (r.next_zero < r.start) find_next_zero(r);
    if (r.next_zero < r.start + text) {
        // A zero byte ends the line: the rest of this read, newline included, is dropped.
        text = out = r.next_zero - r.start;
        line.newline = false;
    }
    line.text = std::string_view(p, text);
    line.out = std::string_view(p, out);
    r.start += used;
    return true;
}
