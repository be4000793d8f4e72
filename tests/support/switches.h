// The filter's eight switches with the option letter that gives each, for
// the tests, fuzz targets and tools that name, give or vary them.
#pragma once

#include <array>

#include "filter/filter_settings.h"

struct Switch {
    char letter;  // the option: -3, -5, -h, ...
    bool FilterSettings::*field;
};

inline constexpr std::array<Switch, 8> SWITCHES = {{
    {'3', &FilterSettings::exclude_room3},
    {'5', &FilterSettings::exclude_room5},
    {'h', &FilterSettings::enable_home_party},
    {'m', &FilterSettings::enable_dated_listing},
    {'v', &FilterSettings::invert},
    {'t', &FilterSettings::titles_always},
    {'d', &FilterSettings::initial_display},
    {'b', &FilterSettings::prompt_tracking},
}};

// The option turns its setting away from the default (-d turns one off).
inline void give(FilterSettings& s, const Switch& sw) { s.*sw.field = !(FilterSettings{}.*sw.field); }
inline bool given(const FilterSettings& s, const Switch& sw) { return s.*sw.field != FilterSettings{}.*sw.field; }

// The switch of an option letter (lower case), or nullptr.
inline const Switch* switch_of(char letter) {
    for (const Switch& sw : SWITCHES)
        if (sw.letter == letter) return &sw;
    return nullptr;
}
