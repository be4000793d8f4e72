// Text that tells its encoding by the byte-order mark an editor puts first
// (UTF-8's EF BB BF, UTF-16's FF FE or FE FF), read through a descriptor
// so that a line reader sees UTF-8 for UTF-16 and the mark not at all. One
// such text is read at a time.
#pragma once

#include <cstddef>

#include "textio/host.h"

enum class MarkedText { none, utf8, utf16_le, utf16_be };

// Reads the first bytes of fd to see whether a mark opens the text; false
// after a failed read, with why.
bool marked_text_open(int fd, HostError& why);

// What the mark said of the text opened last.
MarkedText marked_text();

// The text's bytes as the line reader is to take them (a LineReader's read):
// the first bytes read that were no mark, then the rest, UTF-16 turned into
// UTF-8 (a surrogate without its pair, or a lone last byte, as U+FFFD).
// size is at least MARKED_TEXT_LEAST_READ, room for a few characters.
inline constexpr std::size_t MARKED_TEXT_LEAST_READ = 16;
long marked_text_read(int fd, char* buffer, std::size_t size, HostError& why);
