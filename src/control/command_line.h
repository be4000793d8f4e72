// The command line: options, criteria and option files applied in order, and
// the names of the files to filter.
#pragma once

#include "control/exit_status.h"

// The file arguments after the options; nullptr when not given.
struct FileNames {
    const char* input = nullptr;   // InFILE
    const char* output = nullptr;  // OutFILE
};

// Applies the options of the command line and notes the file names; opens
// nothing. Answers success to go on, shown after help or the status report,
// or the failure.
ExitStatus parse_command_line(int argc, char** argv, FileNames& files);
