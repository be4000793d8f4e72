// Text that tells its encoding by the byte-order mark an editor puts first
// (UTF-8's EF BB BF, UTF-16's FF FE or FE FF), or else by its bytes, read
// through a descriptor so that a line reader sees UTF-8 for UTF-16 and the
// mark not at all. One such text is read at a time.
#pragma once

#include <cstddef>

#include "encoding/text_encoding.h"
#include "host/host.h"

enum class MarkedText { none, utf8, utf16_le, utf16_be };

// The most of a text without a mark that is looked at to tell its encoding:
// the whole of a smaller one (an option file is a few lines).
inline constexpr std::size_t MARKED_TEXT_EXAMINED = 64 * 1024;

// Reads the first bytes of fd (up to MARKED_TEXT_EXAMINED) to see whether a
// mark opens the text, and what its bytes are; false after a failed read,
// with why.
bool marked_text_open(int fd, HostError& why);

// What the mark said of the text opened last.
MarkedText marked_text();

// The encoding of the text opened last as the line reader sees it: UTF-8
// behind any mark; without one, UTF-8 when the bytes looked at are
// well-formed UTF-8 holding a character of three bytes or more, and
// Shift-JIS otherwise. Shift-JIS text is well-formed UTF-8 only by rare
// coincidence (its kana and most kanji lead bytes, 0x81 to 0x9F, begin no
// UTF-8 character), and pairs of half-width kana, which can make two-byte
// UTF-8, make no three-byte character; a text of ASCII alone reads the same
// either way.
TextEncoding marked_text_encoding();

// The text's bytes as the line reader is to take them (a LineReader's read):
// the first bytes read that were no mark, then the rest, UTF-16 turned into
// UTF-8 (a surrogate without its pair, or a lone last byte, as U+FFFD).
// size is at least MARKED_TEXT_LEAST_READ, room for a few characters.
inline constexpr std::size_t MARKED_TEXT_LEAST_READ = 16;
long marked_text_read(int fd, char* buffer, std::size_t size, HostError& why);
