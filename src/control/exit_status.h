// How a run ends, as the process reports it.
#pragma once

enum class ExitStatus {
    success = 0,               // the filter ran to the end of its input
    illegal_command_line = 1,  // an illegal option or command line
    option_failed = 2,         // a full table, or an option file that failed
    file_failed = 3,           // InFILE or OutFILE, or reading or writing them
    shown = 255,               // the help text or the status report was shown
};
