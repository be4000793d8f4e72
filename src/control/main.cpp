// kestorin: cuts the wanted messages out of conference-room logs.
#include "control/run_settings.h"
#include "filter/filter_loop.h"
#include "textio/host.h"
#include "textio/writer.h"

int main() {
    host_start();
    set_defaults();
    filter_log(HOST_STDIN, HOST_STDOUT);
    bool lost = filter_input_failed() || !writer_flush() || !host_close(HOST_STDOUT);
    return lost ? 3 : 0;
}
