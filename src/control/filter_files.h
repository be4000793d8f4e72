// The filter over the run's inputs, and how the run ends.
#pragma once

#include "control/command_line.h"
#include "control/streams.h"

// Filters the input, or after -o every InFILE in turn (each a log of its
// own, read to its end or Ctrl-Z), into the output; then closes both
// streams. A failed open, read, write or close is said and ends the run
// with file_failed, keeping what was written before it.
ExitStatus filter_files(const FileNames& files, Streams& streams);
