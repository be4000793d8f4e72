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
    // -8: criteria of the command line after it are UTF-8, and the output
    // is converted to UTF-8 (the messages follow it on their own).
    bool utf8 = false;
    // -p: the output stays the log's Shift-JIS bytes after -8.
    bool keep_shift_jis = false;

    bool operator==(const RunSettings&) const = default;
};

extern RunSettings run_settings;

// Every field to its default, the messages in Japanese and CP932, the output
// in CP932, and the search tables emptied.
void set_defaults();
