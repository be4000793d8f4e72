// One line of input as the program sees it.
#pragma once

#include <cstddef>
#include <string_view>

// The 1023-byte rule: a line holds at most this many bytes of the input as
// the program sees it (CR LF being one newline), and ends after its first
// newline if one comes within that length; a longer line arrives in pieces.
inline constexpr std::size_t LINE_MOST_BYTES = 1023;
// The input bytes one line can take: a line of LINE_MOST_BYTES that ends in
// CR LF spans one byte more than it holds.
inline constexpr std::size_t LINE_WINDOW_BYTES = LINE_MOST_BYTES + 1;
// A line whose newline lies this many bytes or more from its start may be
// cut by the rule (one byte more if it ends in CR LF), its last piece no
// whole line: a run of lines leaves it to the one-line read, and it is
// never the stopless line that a segment under -t starts after.
inline constexpr std::size_t LONG_LINE = LINE_MOST_BYTES - 1;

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
