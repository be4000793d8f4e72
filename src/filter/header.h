// Recognising the header line that opens each message, and cutting its fields.
#pragma once

#include <array>
#include <cstddef>

#include "filter/filter_settings.h"
#include "textio/line.h"

enum class HeaderKind { none, room3, room5, home_party, dated_listing };

inline constexpr std::size_t ID_LEN = 8;
inline constexpr std::size_t HANDLE_LEN = 16;
inline constexpr std::size_t TITLE_LEN = 40;

// Zero-terminated copies of the header's columns, filling spaces included.
struct HeaderFields {
    std::array<char, ID_LEN + 1> id;
    std::array<char, HANDLE_LEN + 1> handle;
    std::array<char, TITLE_LEN + 1> title;
};

// The layout of the message header the line is, or none when it opens no
// message: the column of its first "/" picks the layout (if the settings
// allow it), and the line must match that layout's template.
HeaderKind classify_header(const Line& line, const FilterSettings& settings);

// The fields of a header line of that layout; all empty for none.
HeaderFields extract_fields(const Line& line, HeaderKind kind);
