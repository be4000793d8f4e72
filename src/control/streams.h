// The input and output of the run.
#pragma once

#include "control/command_line.h"
#include "textio/host.h"

struct Streams {
    int input = HOST_STDIN;  // InFILE, or standard input
    int output = HOST_STDOUT;
};

// Opens the streams before anything is read: InFILE (or, after -o, checks
// that every InFILE can be read), then the output with the output mode. An
// output that is one of the inputs, or a DOS text file (one that ends with
// Ctrl-Z), is refused untouched. Answers file_failed after saying why.
ExitStatus open_streams(const FileNames& files, Streams& streams);
