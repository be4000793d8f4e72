// kestorin: cuts the wanted messages out of conference-room logs.
#include "control/options.h"
#include "control/run_settings.h"
#include "filter/filter_loop.h"
#include "messages/catalogue.h"
#include "textio/host.h"
#include "textio/writer.h"

int main(int argc, char** argv) {
    host_start();
    set_defaults();
    int input = HOST_STDIN;
    int output = HOST_STDOUT;
    int status = parse_command_line(argc, argv, input, output);
    if (status != 0) return status & 0xFF;  // -1 ends as 255

    filter_log(input, output, run_settings.filter);

    // A lost read or write must not pass for success.
    status = 0;
    if (filter_input_failed()) {
        emit_message(MessageId::input_read_error);
        status = 3;
    }
    host_close(input);
    bool written = writer_flush() && host_close(output);
    if (!written) {
        emit_message(MessageId::output_write_error);
        status = 3;
    }
    return status;
}
