// Recognising the header line that opens each message, and cutting its fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/filter_settings.h"
#include "textio/line.h"
#include "textio/line_reader.h"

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

enum class Field { id, handle, title };
using FieldScratch = std::array<char, TITLE_LEN + 1>;

// One field as extract_fields cuts it, without its terminating zero and
// without a copy: a view of the line, or of scratch when the field takes in
// the line's newline.
std::string_view header_field(const Line& line, HeaderKind kind, Field field, FieldScratch& scratch);

// --- What the reader must stop at --------------------------------------------

// The tests every line passes that begins as the template tpl describes, and
// as alt does when it is given: a digit where the templates hold "0", the
// byte itself where they hold the same other byte ("A" and "." test nothing).
// The test at column first comes first (see StopPattern).
constexpr StopPattern stop_pattern(std::string_view tpl, std::string_view alt, std::size_t first) {
    StopPattern p;
    auto tested = [&](std::size_t i) {
        return i < tpl.size() && i < STOP_COLUMNS && tpl[i] != '.' && tpl[i] != 'A' &&
               (alt.empty() || (i < alt.size() && alt[i] == tpl[i]));
    };
    auto add = [&](std::size_t i) {
        bool digit = tpl[i] == '0';
        p.tests[p.size++] = ByteTest{static_cast<std::uint8_t>(i), digit, digit ? '\0' : tpl[i]};
    };
    if (tested(first)) add(first);
    for (std::size_t i = 0; i < tpl.size(); ++i)
        if (tested(i) && i != first) add(i);
    return p;
}

// Adds the patterns that every header of a layout the settings allow meets,
// so that the reader leaves no header to a run.
void add_header_stops(LineStops& stops, const FilterSettings& settings);
