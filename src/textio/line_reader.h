// Splits an input into lines, reading it in large blocks.
//
// The input is translated as a DOS text-mode read would show it: CR LF is one
// newline (remembered, so the line is written back unchanged), a lone CR is an
// ordinary byte, and Ctrl-Z ends the input. Lines are then cut from that
// stream by the 1023-byte rule of Line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/line.h"

struct LineReader {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t start = 0;      // first byte not yet handed out
    std::size_t end = 0;        // one past the last byte read
    std::size_t next_stop = 0;  // first stop or zero byte of read_run at or after start, or end
    std::size_t no_run_until = 0;  // read_run has nothing to give before start passes this
    // Newlines of the 64-byte chunk at mask_base, one bit a byte, so a line
    // end is found without a call per line.
    std::size_t mask_base = static_cast<std::size_t>(-1);
    std::uint64_t newlines = 0;
    bool at_end = false;  // no more bytes will come: end, Ctrl-Z or failure
    bool failed = false;  // a read failed
};

// storage must hold more than LINE_WINDOW_BYTES bytes; it is the reader's until
// the input is done.
void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity);

// The next line, or false at the end of the input. The line's bytes stay
// where they are until a call for which reader_will_move() was true, so the
// lines read between two such calls lie one after the other in memory.
bool read_line(LineReader& reader, Line& line);

// Takes at once the longest run of whole lines, from where reading stands,
// in which neither the byte stop nor a zero byte occurs; empty when the next
// line is not such a line. Writing the run puts out exactly what writing its
// lines one by one would, and like a line it stays valid until the reader
// moves.
std::string_view read_run(LineReader& reader, char stop);

// Whether the next read_line moves the unread bytes (to read more input).
inline bool reader_will_move(const LineReader& reader) {
    return reader.end - reader.start < LINE_WINDOW_BYTES && !reader.at_end;
}
