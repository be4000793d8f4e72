#include "textio/segments.h"

#include <cstring>

// Whether the line that ends with the LF at data[lf] is stopless: a whole
// line that fits none of the stops. base: the file offset of data[0].
static bool stopless_line(const char* data, std::size_t lf, long long base, const ChunkScan& stops) {
    std::size_t from = lf > LONG_LINE ? lf - LONG_LINE : 0;
    std::size_t start = 0;
    bool found = false;
    for (std::size_t i = lf; i > from; --i) {
        if (data[i - 1] == '\n') {
            start = i;
            found = true;
            break;
        }
    }
    // Only the file's own start may begin a line that no LF ends before.
    if (!found && !(base == 0 && lf < LONG_LINE)) return false;
    return !fits_a_stop(stops, data + start, lf - start + 1);
}

// Reads size bytes at offset, reading on after a short read (FUSE with
// direct I/O, some network file systems): fewer only where a read of 0
// bytes says the file ends; -1 when a read fails.
static long read_look(HostReadAt read_at, int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    std::size_t got = 0;
    while (got < size) {
        const long n = read_at(fd, buffer + got, size - got, offset + static_cast<long long>(got), why);
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

SegmentStart segment_start(int fd, long long nominal, long long limit, const ChunkScan* stopless_after,
                           HostReadAt read_at, char* scratch) {
    SegmentStart found;
    if (nominal <= 0) {
        found.at = 0;
        return found;
    }
    // Before the LF, the line it ends, to tell whether it is stopless.
    const long long back = stopless_after != nullptr ? static_cast<long long>(LINE_WINDOW_BYTES) : 1;
    // Most lines are short: the first look is small.
    std::size_t look = static_cast<std::size_t>(back) + 512;
    long long least = nominal;  // the least start still possible
    while (limit < 0 || least < limit) {
        const long long base = least - back > 0 ? least - back : 0;
        const long n = read_look(read_at, fd, scratch, look, base, found.error);
        if (n < 0) {
            found.failed = true;
            return found;
        }
        if (base + n < least) {
            found.file_ended = true;
            return found;
        }
        std::size_t from = static_cast<std::size_t>(least - 1 - base);
        const std::size_t size = static_cast<std::size_t>(n);
        while (const void* lf = std::memchr(scratch + from, '\n', size - from)) {
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - scratch);
            const long long start = base + static_cast<long long>(at) + 1;
            if (limit >= 0 && start >= limit) return found;
            if (stopless_after == nullptr || stopless_line(scratch, at, base, *stopless_after)) {
                found.at = start;
                return found;
            }
            from = at + 1;
        }
        least = base + n + 1;
        look = SEGMENT_LOOK_BYTES;
    }
    return found;
}
