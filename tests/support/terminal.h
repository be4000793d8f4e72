// Runs the built kestorin with its standard error on a pseudo-terminal, as
// a person at a terminal sees it (POSIX only), or on a pipe for the same
// run, so that the two can be held side by side.
#pragma once

#include <string>
#include <vector>

#include "support/run.h"

struct TerminalOptions {
    // The child's whole environment is LC_ALL set to this locale.
    std::string locale = "C";
    std::vector<std::string> environment;  // more of it, "NAME=value"
    bool error_on_terminal = true;  // false: standard error is a pipe
    std::string cwd;                // working folder; empty: the test's own
    std::string stdin_file;         // standard input; empty: the null device
    std::string stdout_file;        // standard output; empty: a pipe, into out
};

// Every byte the program wrote to the terminal, taken raw (no CR added to a
// newline), in err.
RunResult run_kestorin_at_terminal(const std::vector<std::string>& args, const TerminalOptions& options);

// Whether this system has the locale (setlocale accepts it).
bool locale_exists(const char* name);
