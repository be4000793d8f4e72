// Checking and storing new criteria. Each adder answers false only when its
// table is full, after saying so on standard error.
#pragma once

#include <string_view>

// Stored cut to 40 bytes; an empty keyword adds nothing.
bool add_keyword(std::string_view text);
// Stored cut to 16 bytes; an empty handle adds nothing.
bool add_handle(std::string_view text);
// Stored in capitals; a malformed ID is reported and skipped, and still succeeds.
bool add_id(std::string_view text);

// The ID in capitals (a static buffer each call overwrites), or nullptr after
// reporting a text that is not three ASCII letters and five digits.
const char* normalize_id(std::string_view text);
