// Test fixtures are written in UTF-8 and turned into the Shift-JIS (code page
// 932) bytes the program works on, so every case reads as what it means.
#pragma once

#include <string>
#include <string_view>

// The CP932 bytes of a UTF-8 text. Fails the current test if a character has
// no CP932 form.
std::string sjis(std::string_view utf8);
