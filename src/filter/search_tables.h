// The criteria of the run and the test of a header against them.
#pragma once

#include <array>
#include <cstddef>

#include "filter/header.h"
#include "textio/line.h"

inline constexpr std::size_t MAX_IDS = 30;
inline constexpr std::size_t MAX_HANDLES = 20;
inline constexpr std::size_t MAX_KEYWORDS = 20;
inline constexpr std::size_t KEYWORD_LEN = 40;

// Fixed-width zero-terminated slots, filled in order; the first empty slot
// (zero first byte) ends its table.
struct SearchTables {
    std::array<std::array<char, 8 + 1>, MAX_IDS> ids;
    std::array<std::array<char, 16 + 1>, MAX_HANDLES> handles;
    std::array<std::array<char, KEYWORD_LEN + 1>, MAX_KEYWORDS> keywords;
};

extern SearchTables search_tables;

void clear_search_tables();

// Whether a header line of that layout matches any criterion: its ID equals
// a stored ID, or a stored handle occurs in its handle, or a stored keyword
// in its title.
bool header_selected(const Line& line, HeaderKind kind);
