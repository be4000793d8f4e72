#pragma once

// Applies the options of the command line, then opens InFILE and OutFILE
// into input and output (which start as the standard streams). Answers 0 to
// run the filter, -1 after help or the status report, or the failure status:
// 1 illegal command line, 2 failed option, 3 a file that cannot be opened.
int parse_command_line(int argc, char** argv, int& input, int& output);
