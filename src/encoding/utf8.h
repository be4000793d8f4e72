// The one UTF-8 encoder: a code point in the bytes UTF-8 gives it.
#pragma once

#include <cstdint>

// The most bytes utf8_put writes for one code point.
inline constexpr int UTF8_MOST_BYTES = 4;

// Writes c (at most 0x10FFFF) at out and answers the byte after it. A
// surrogate is written as the three bytes of its value, as any other code:
// a caller that must not write one turns it into U+FFFD first.
char* utf8_put(char* out, std::uint32_t c);
