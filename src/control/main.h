// The program from its arguments to its exit status; the entry point of each
// platform (entry_posix.cpp, entry_win32.cpp) hands them over.
#pragma once

// argv holds argc arguments in the host's text: the bytes that were typed on
// POSIX, UTF-8 on Windows.
int run_kestorin(int argc, char** argv);
