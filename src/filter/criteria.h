// The criteria of the run: the three search tables, the checking and storing
// of new entries, and the test of a header against them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "filter/header.h"
#include "textio/line.h"

inline constexpr std::size_t MAX_IDS = 30;
inline constexpr std::size_t MAX_HANDLES = 20;
inline constexpr std::size_t MAX_KEYWORDS = 20;
// A keyword is looked for in the title, so it is cut to the title's width.
inline constexpr std::size_t KEYWORD_LEN = TITLE_LEN;

// Fixed-width zero-terminated slots, filled in order; the first empty slot
// (zero first byte) ends its table.
struct SearchTables {
    std::array<std::array<char, ID_LEN + 1>, MAX_IDS> ids;
    std::array<std::array<char, HANDLE_LEN + 1>, MAX_HANDLES> handles;
    std::array<std::array<char, KEYWORD_LEN + 1>, MAX_KEYWORDS> keywords;
};

extern SearchTables search_tables;

void clear_search_tables();

// Each adder answers false only when its table is full, after saying so on
// standard error.
// Stored cut to 40 bytes; an empty keyword adds nothing.
bool add_keyword(std::string_view text);
// Stored cut to 16 bytes; an empty handle adds nothing.
bool add_handle(std::string_view text);
// Stored in capitals; a malformed ID is reported and skipped, and still succeeds.
bool add_id(std::string_view text);

// The ID in capitals (a static buffer each call overwrites), or nullptr after
// reporting a text that is not three ASCII letters and five digits.
const char* normalize_id(std::string_view text);

// Whether a header line of that layout matches any criterion: its ID equals
// a stored ID, or a stored handle occurs in its handle, or a stored keyword
// in its title.
// Its bench/run rows: those with criteria, most of all -b -h -m.
bool header_selected(const Line& line, HeaderKind kind);
