// The settings of one run. Set while the options are processed, only read
// afterwards.
#pragma once

#include "filter/filter_settings.h"

// How a named output file is opened: "a" or, with -w, "w".
enum class OutputMode { append, overwrite };

struct RunSettings {
    FilterSettings filter;  // the switches handed to the filter
    OutputMode output_mode = OutputMode::append;
    // -o: given at all (every file argument is then an InFILE), and the
    // file it names, "-" for standard output.
    bool output_option = false;
    const char* output_file = nullptr;

    bool operator==(const RunSettings&) const = default;
};

extern RunSettings run_settings;

// Every field to its default, the messages in Japanese and the search tables
// emptied.
void set_defaults();
