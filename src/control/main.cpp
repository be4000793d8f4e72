// kestorin: cuts the wanted messages out of conference-room logs.
#include "control/command_line.h"
#include "control/run_settings.h"
#include "control/streams.h"
#include "filter/filter_loop.h"
#include "messages/catalogue.h"
#include "textio/host.h"

int main(int argc, char** argv) {
    host_start();
    set_defaults();
    FileNames files;
    Streams streams;
    ExitStatus status = parse_command_line(argc, argv, files);
    if (status == ExitStatus::success) status = open_streams(files, streams);
    if (status != ExitStatus::success) return static_cast<int>(status);

    FilterResult result = filter_log(streams.input, streams.output, run_settings.filter);
    host_close(streams.input);
    // The last write can reach the system and the close still fail.
    bool closed = host_close(streams.output);

    // A lost read or write must not pass for success.
    if (result.read_failed) {
        emit_message(MessageId::input_read_error);
        status = ExitStatus::file_failed;
    }
    if (result.write_failed || !closed) {
        emit_message(MessageId::output_write_error);
        status = ExitStatus::file_failed;
    }
    return static_cast<int>(status);
}
