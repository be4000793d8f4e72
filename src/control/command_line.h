// The command line: options, criteria and option files applied in order, and
// the names of the files to filter.
#pragma once

#include "control/exit_status.h"

// The file arguments after the options.
struct FileNames {
    char* const* inputs = nullptr;  // the InFILEs, in order; none: standard input
    int input_count = 0;
    const char* output = nullptr;   // OutFILE, or the file of -o; nullptr: standard output
    // -o was given: every InFILE is checked before the output is opened, and
    // each is then filtered as a log of its own.
    bool output_option = false;
};

// Applies the options of the command line and notes the file names; opens
// nothing. Answers success to go on, shown after help or the status report,
// or the failure.
ExitStatus parse_command_line(int argc, char** argv, FileNames& files);
