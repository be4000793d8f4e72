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
    // -o stands somewhere on the command line: every message about a file
    // names it, those before the -o (an option file's) too.
    bool output_on_command_line = false;
    // -8: criteria and option files read after it are UTF-8, and the output
    // is converted to UTF-8 (the messages follow it on their own).
    bool utf8 = false;
    // -p: the output stays the log's Shift-JIS bytes after -8.
    bool keep_shift_jis = false;
    // A criterion of the command line taken as Shift-JIS (before -8) is
    // well-formed UTF-8 beyond ASCII: most likely typed at a UTF-8 terminal.
    bool criterion_looks_utf8 = false;

    bool operator==(const RunSettings&) const = default;
};

extern RunSettings run_settings;

// Every field to its default, the messages in Japanese and CP932 (UTF-8 for a
// terminal that speaks it), the output in CP932, and the search tables
// emptied.
void set_defaults();
