// The input and output of the run.
#pragma once

#include "control/command_line.h"
#include "textio/host.h"

struct Streams {
    int input = HOST_STDIN;
    int output = HOST_STDOUT;
};

// Opens the named files in place of the standard streams: InFILE for
// reading, then OutFILE with the output mode. Reading a file into itself is
// refused before anything is written. Answers file_failed after saying why.
ExitStatus open_streams(const FileNames& files, Streams& streams);
