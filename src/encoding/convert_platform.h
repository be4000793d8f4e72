// What the conversion tables need from the platform's own converter, one
// short text at a time; convert_posix.cpp and convert_win32.cpp provide it.
#pragma once

#include <cstddef>

// Prepares the converter; false when the platform has no CP932 converter.
bool platform_converter_open();

// The UTF-8 form of one CP932 code (one byte, or a lead and a trail byte)
// written into out (room bytes): its size, or 0 when the code has none.
std::size_t platform_code_to_utf8(const char* code, std::size_t size, char* out, std::size_t room);

// The CP932 code of one UTF-8 character written into out (room bytes): its
// size, or 0 when the converter has no code for it without a substitute or a
// look-alike.
std::size_t platform_char_to_cp932(const char* utf8, std::size_t size, char* out, std::size_t room);
