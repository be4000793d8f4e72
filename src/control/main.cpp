// kestorin: cuts the wanted messages out of conference-room logs.
#include "control/main.h"

#include "control/command_line.h"
#include "control/filter_files.h"
#include "control/hints.h"
#include "control/run_settings.h"
#include "control/streams.h"
#include "host/host.h"

int run_kestorin(int argc, char** argv) {
    host_start();
    set_defaults();
    FileNames files;
    Streams streams;
    ExitStatus status = parse_command_line(argc, argv, files);
    if (status == ExitStatus::success) status = open_streams(files, streams);
    if (status == ExitStatus::success) {
        status = filter_files(files, streams);
        // Last of all, for a person at a terminal.
        if (status == ExitStatus::success) say_hints();
    }
    return static_cast<int>(status);
}
