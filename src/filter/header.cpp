#include "filter/header.h"

#include "filter/match.h"
#include "filter/templates.h"

namespace {
constexpr ByteRanges ROOM3 = compile_template(TPL_ROOM3);
constexpr ByteRanges ROOM3_MASKED = compile_template(TPL_ROOM3_MASKED);
constexpr ByteRanges ROOM5 = compile_template(TPL_ROOM5);
constexpr ByteRanges ROOM5_MASKED = compile_template(TPL_ROOM5_MASKED);
constexpr ByteRanges HOME_PARTY = compile_template(TPL_HOME_PARTY);
constexpr ByteRanges DATED_LISTING = compile_template(TPL_DATED_LISTING);
static_assert(TPL_DATED_LISTING.size() <= ByteRanges::CAPACITY);

// A digit first: lines of text seldom begin with one, and many hold a "/".
// The dated listing's is at column 1.
constexpr Stop ROOM3_STOP{either_of(ROOM3, ROOM3_MASKED), 0};
constexpr Stop ROOM5_STOP{either_of(ROOM5, ROOM5_MASKED), 0};
constexpr Stop HOME_PARTY_STOP{HOME_PARTY, 0};
constexpr Stop DATED_LISTING_STOP{DATED_LISTING, 1};
}  // namespace

void add_header_stops(LineStops& stops, const FilterSettings& settings) {
    auto add = [&](const Stop& stop) {
        if (stops.size < stops.stops.size()) stops.stops[stops.size++] = stop;
    };
    if (!settings.exclude_room3) add(ROOM3_STOP);
    if (!settings.exclude_room5) add(ROOM5_STOP);
    if (settings.enable_home_party) add(HOME_PARTY_STOP);
    if (settings.enable_dated_listing) add(DATED_LISTING_STOP);
}

// Every header layout has its first "/" at column 34 or before, so a later
// first "/" can open no header.
static constexpr std::size_t LAST_SLASH_COLUMN = 34;

static HeaderKind kind_if(bool matches, HeaderKind kind) { return matches ? kind : HeaderKind::none; }

// The layout whose first "/" stands at the column, tried as classify_header
// tries it.
static HeaderKind kind_at(std::size_t slash, const Line& line, const FilterSettings& settings) {
    switch (slash) {
    case 3:
        if (settings.exclude_room3) return HeaderKind::none;
        return kind_if(match_template(line, ROOM3) || match_template(line, ROOM3_MASKED), HeaderKind::room3);
    case 5:
        if (settings.exclude_room5) return HeaderKind::none;
        return kind_if(match_template(line, ROOM5) || match_template(line, ROOM5_MASKED), HeaderKind::room5);
    case 8:
        if (!settings.enable_home_party) return HeaderKind::none;
        return kind_if(match_template(line, HOME_PARTY), HeaderKind::home_party);
    default:
        if (!settings.enable_dated_listing) return HeaderKind::none;
        return kind_if(match_template(line, DATED_LISTING), HeaderKind::dated_listing);
    }
}

HeaderKind classify_header(const Line& line, const FilterSettings& settings) {
    const char* p = line.text.data();
    std::size_t n = line.text.size();
    if (!settings.enable_dated_listing) {
        // Only a first "/" at column 3, 5 or 8 can open a header. Where one
        // of those holds a "/", the layout of that column decides: its
        // template has no "/" before it, so when the template matches no "/"
        // comes sooner, and when it does not match the line opens nothing,
        // whichever "/" comes first.
        for (std::size_t slash : {3, 5, 8})
            if (n > slash && p[slash] == '/') return kind_at(slash, line, settings);
        return HeaderKind::none;
    }
    std::size_t near = n < LAST_SLASH_COLUMN + 1 ? n : LAST_SLASH_COLUMN + 1;
    std::size_t slash = 0;
    while (slash < near && p[slash] != '/') ++slash;
    return slash == near ? HeaderKind::none : kind_at(slash, line, settings);
}

// No column: the field stays empty.
static constexpr std::size_t NO_FIELD = static_cast<std::size_t>(-1);

struct FieldColumns {
    std::size_t id, handle, title;
};

static constexpr FieldColumns columns_of(HeaderKind kind) {
    switch (kind) {
    case HeaderKind::room3: return {10, 20, 38};
    case HeaderKind::room5: return {12, 22, 39};
    case HeaderKind::home_party: return {23, NO_FIELD, 37};
    case HeaderKind::dated_listing: return {22, 4, NO_FIELD};
    case HeaderKind::none: break;
    }
    return {NO_FIELD, NO_FIELD, NO_FIELD};
}

std::string_view header_field(const Line& line, HeaderKind kind, Field field, FieldScratch& scratch) {
    FieldColumns at = columns_of(kind);
    std::size_t column = field == Field::id ? at.id : field == Field::handle ? at.handle : at.title;
    std::size_t capacity = field == Field::id ? ID_LEN : field == Field::handle ? HANDLE_LEN : TITLE_LEN;
    std::size_t size = line.text.size();
    if (column == NO_FIELD || column > size) return {};
    std::string_view slice = line.text.substr(column, capacity);
    // The slice reaches the line's newline: that is part of the field too.
    if (slice.size() == capacity || !line.newline) return slice;
    slice.copy(scratch.data(), slice.size());
    scratch[slice.size()] = '\n';
    return {scratch.data(), slice.size() + 1};
}
