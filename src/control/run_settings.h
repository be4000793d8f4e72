// The settings of one run. Set while the options are processed, only read
// afterwards.
#pragma once

#include "filter/filter_settings.h"

struct RunSettings {
    FilterSettings filter;   // the switches handed to the filter
    char output_mode = 'a';  // -w: 'w' overwrites a named output file, else 'a' appends

    bool operator==(const RunSettings&) const = default;
};

extern RunSettings run_settings;

// Every field to its default, the messages in Japanese and the search tables
// emptied.
void set_defaults();
