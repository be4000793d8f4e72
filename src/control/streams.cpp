#include "control/streams.h"

#include "control/run_settings.h"
#include "messages/catalogue.h"

// The last act before filtering. Reading a file into itself would empty it
// (overwrite) or append to it forever, so that is refused with the file
// untouched: a named OutFILE is emptied only once it is known to be another.
static ExitStatus open_output(const char* name, Streams& streams) {
    bool overwrite = run_settings.output_mode == OutputMode::overwrite;
    int fd = streams.output;
    if (name != nullptr) {
        fd = host_open_output(name, !overwrite);
        if (fd < 0) {
            emit_message(MessageId::output_open_error);
            return ExitStatus::file_failed;
        }
    }
    bool refused = host_same_file(streams.input, fd);
    if (!refused && name != nullptr && overwrite) refused = !host_truncate(fd);
    if (refused) {
        if (name != nullptr) host_close(fd);
        emit_message(MessageId::output_open_error);
        return ExitStatus::file_failed;
    }
    streams.output = fd;
    return ExitStatus::success;
}

ExitStatus open_streams(const FileNames& files, Streams& streams) {
    const int given_input = streams.input;
    if (files.input != nullptr) {
        int fd = host_open_input(files.input);
        if (fd < 0) {
            emit_message(MessageId::input_open_error);
            return ExitStatus::file_failed;
        }
        streams.input = fd;
    }
    ExitStatus status = open_output(files.output, streams);
    if (status != ExitStatus::success && streams.input != given_input) {
        host_close(streams.input);
        streams.input = given_input;
    }
    return status;
}
