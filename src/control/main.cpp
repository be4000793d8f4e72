// kestorin: cuts the wanted messages out of conference-room logs.
#include "control/run_settings.h"
#include "filter/filter_loop.h"
#include "messages/catalogue.h"
#include "textio/host.h"
#include "textio/writer.h"

int main() {
    host_start();
    set_defaults();
    filter_log(HOST_STDIN, HOST_STDOUT);

    // A lost read or write must not pass for success.
    int status = 0;
    if (filter_input_failed()) {
        emit_message(MessageId::input_read_error);
        status = 3;
    }
    if (!writer_flush() || !host_close(HOST_STDOUT)) {
        emit_message(MessageId::output_write_error);
        status = 3;
    }
    return status;
}
