// The input and output of the run.
#pragma once

#include "control/command_line.h"
#include "host/host.h"

struct Streams {
    int input = HOST_STDIN;  // InFILE, or standard input
    int output = HOST_STDOUT;
};

// Opens the streams before anything is read: InFILE (or, after -o, checks
// that every InFILE can be read), then the output with the output mode. An
// output that is one of the inputs, a DOS text file (a Ctrl-Z near its end)
// or one whose end cannot be read to tell, and a standard stream the run
// would use that was closed at start, are refused untouched. Answers
// file_failed after saying why.
ExitStatus open_streams(const FileNames& files, Streams& streams);

// -w: empties a named output, once the first input is open, so that an
// input that cannot be opened leaves the output as it was.
ExitStatus empty_output(const FileNames& files, const Streams& streams);

// Whether the check of -o found InFILE number index a regular file small
// enough for one worker to read whole (see read_by_one_worker). False when
// unknown.
bool input_known_small(int index);
