#include "control/filter_files.h"

#include "control/run_settings.h"
#include "filter/filter_loop.h"
#include "messages/catalogue.h"
#include "textio/writer.h"

// Every InFILE of -o, one after another; the first failure ends the run.
static FilterResult filter_each(const FileNames& files, int output, ExitStatus& status) {
    FilterResult result;
    for (int i = 0; i < files.input_count; ++i) {
        int fd = host_open_input(files.inputs[i]);
        MessageId failure = MessageId::input_open_error;
        // Checked before the output was opened, but files can change since.
        if (fd >= 0 && host_same_file(fd, output)) {
            host_close(fd);
            fd = -1;
            failure = MessageId::output_open_error;
        }
        if (fd < 0) {
            emit_message(failure);
            status = ExitStatus::file_failed;
            break;
        }
        result = filter_log(fd, output, run_settings.filter);
        host_close(fd);
        if (result.read_failed || result.write_failed) break;
    }
    return result;
}

ExitStatus filter_files(const FileNames& files, Streams& streams) {
    ExitStatus status = ExitStatus::success;
    writer_set_encoding(run_settings.utf8 ? TextEncoding::utf8 : TextEncoding::cp932);
    FilterResult result = files.output_option && files.input_count > 0
                              ? filter_each(files, streams.output, status)
                              : filter_log(streams.input, streams.output, run_settings.filter);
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
    return status;
}
