// One line of input as the program sees it.
#pragma once

#include <cstddef>
#include <string_view>

// A line is what one read with a buffer of this size gives: at most 1023
// bytes, ending after the first newline if one comes within that length.
// (POSIX's <limits.h> already owns the plain name LINE_MAX.)
inline constexpr std::size_t LINE_MAX_BYTES = 1024;

struct Line {
    // The bytes before the newline, or before the zero byte that cut the line.
    std::string_view text;
    // A newline follows text. Never after a zero byte: it drops the newline.
    bool newline = false;
    // The read ended in CR LF, which the program saw as one newline.
    bool crlf = false;
    // The bytes that writing the line puts out: text and its newline exactly
    // as the input held them.
    std::string_view out;
};

// The byte at position i of the line as the program sees it: the text, then
// one newline character if the line has one. -1 past the end.
inline int line_byte(const Line& line, std::size_t i) {
    if (i < line.text.size()) return static_cast<unsigned char>(line.text[i]);
    if (i == line.text.size() && line.newline) return '\n';
    return -1;
}
