// Splits an input into lines, reading it in large blocks.
//
// The input is translated as a DOS text-mode read would show it: CR LF is one
// newline (remembered, so the line is written back unchanged), a lone CR is an
// ordinary byte, and Ctrl-Z ends the input. Lines are then cut from that
// stream by the 1023-byte rule of Line.
#pragma once

#include <cstddef>

#include "textio/line.h"

struct LineReader {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t start = 0;      // first byte not yet handed out
    std::size_t end = 0;        // one past the last byte read
    std::size_t next_zero = 0;  // first zero byte at or after start, or end
    bool at_end = false;        // no more bytes will come: end, Ctrl-Z or failure
    bool failed = false;        // a read failed
};

// storage must hold more than LINE_MAX_BYTES bytes; it is the reader's until
// the input is done.
void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity);

// The next line, or false at the end of the input. The line's bytes stay valid
// until the next call.
bool read_line(LineReader& reader, Line& line);
