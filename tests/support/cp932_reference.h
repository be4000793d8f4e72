// CP932 to UTF-8 by the platform's converter called directly, one text at a
// time: the reference the program's table-driven conversion is held to. No
// test framework here: the fuzz targets build it too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTF-8 form of the CP932 text, or nothing when some of it has none.
std::optional<std::string> reference_utf8(std::string_view cp932);

// The code page's characters of one byte on every platform: ASCII and the
// half-width katakana. Any other byte that begins no pair (80, A0, FD..FF)
// is U+FFFD, whatever the platform's converter makes of it.
inline bool single_byte_character(unsigned char b) { return b < 0x80 || (b >= 0xA1 && b <= 0xDF); }

// A whole stream as -8 writes it, code by code through reference_utf8: a lead
// byte and the trail byte after it are one code; a code without a form, a
// lead byte before a byte that is no trail byte, a lead byte at the end and
// a byte that is no character of one byte are each U+FFFD; every other byte
// is a code of its own.
std::string reference_stream_utf8(std::string_view cp932);
