// kestorin: cuts the wanted messages out of conference-room logs.
#include "control/options.h"
#include "control/run_settings.h"
#include "filter/filter_loop.h"
#include "messages/catalogue.h"
#include "textio/host.h"

int main(int argc, char** argv) {
    host_start();
    set_defaults();
    int input = HOST_STDIN;
    int output = HOST_STDOUT;
    int status = parse_command_line(argc, argv, input, output);
    if (status != 0) return status & 0xFF;  // -1 ends as 255

    FilterResult result = filter_log(input, output, run_settings.filter);
    host_close(input);
    // The last write can reach the system and the close still fail.
    bool closed = host_close(output);

    // A lost read or write must not pass for success.
    status = 0;
    if (result.read_failed) {
        emit_message(MessageId::input_read_error);
        status = 3;
    }
    if (result.write_failed || !closed) {
        emit_message(MessageId::output_write_error);
        status = 3;
    }
    return status;
}
