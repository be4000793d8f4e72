// Recognising the header line that opens each message, and cutting its fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/filter_settings.h"
#include "textio/line.h"
#include "scan/chunk_scan.h"

enum class HeaderKind { none, room3, room5, home_party, dated_listing };

inline constexpr std::size_t ID_LEN = 8;
inline constexpr std::size_t HANDLE_LEN = 16;
inline constexpr std::size_t TITLE_LEN = 40;

// The layout of the message header the line is, or none when it opens no
// message: the column of its first "/" picks the layout (if the settings
// allow it), and the line must match that layout's template.
// Its bench/run rows: every kestorin workload, most of all -b -h -m.
HeaderKind classify_header(const Line& line, const FilterSettings& settings);

enum class Field { id, handle, title };
using FieldScratch = std::array<char, TITLE_LEN + 1>;

// One field of a header line of that layout, cut from its column to its
// width or to the end of the line, with the newline when the field reaches
// it; empty for a field the layout has not. A view of the line, or of
// scratch when the field takes in the newline.
std::string_view header_field(const Line& line, HeaderKind kind, Field field, FieldScratch& scratch);

// --- What the reader must stop at --------------------------------------------

// Adds the stops that every header of a layout the settings allow fits, so
// that the reader leaves no header to a run.
void add_header_stops(LineStops& stops, const FilterSettings& settings);
