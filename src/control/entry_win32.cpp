#include "control/main.h"
#include "host/host_win32.h"

// The command line as Windows holds it, in UTF-16, rather than as the C
// runtime would hand it over: turned into the system's code page, where a
// name such as café.log can become another file's and 한국.log no file at all.
int wmain(int argc, wchar_t** argv) { return run_kestorin(argc, host_utf8_arguments(argc, argv)); }
