#include "control/filter_files.h"

#include "control/file_messages.h"
#include "control/run_settings.h"
#include "filter/filter_loop.h"
#include "textio/writer.h"

// Every InFILE of -o, one after another; the first failure ends the run.
// input: the name of the log read last.
static FilterResult filter_each(const FileNames& files, const Streams& streams, ExitStatus& status,
                                const char*& input) {
    const int output = streams.output;
    FilterResult result;
    for (int i = 0; i < files.input_count; ++i) {
        input = files.inputs[i];
        HostError why;
        int fd = host_open_input(input, why);
        if (fd < 0) {
            say_file_failure(MessageId::input_open_error, input, reason_of(why));
            status = ExitStatus::file_failed;
            break;
        }
        // Checked before the output was opened, but files can change since.
        if (host_same_file(fd, output)) {
            host_close(fd);
            say_file_failure(MessageId::output_open_error, files.output, FileReason::also_input);
            status = ExitStatus::file_failed;
            break;
        }
        if (i == 0) status = empty_output(files, streams);
        if (status != ExitStatus::success) {
            host_close(fd);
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
    const char* input = files.input_count > 0 ? files.inputs[0] : nullptr;
    FilterResult result;
    if (files.output_option && files.input_count > 0) {
        result = filter_each(files, streams, status, input);
    } else {
        // The input is open already.
        status = empty_output(files, streams);
        if (status == ExitStatus::success) result = filter_log(streams.input, streams.output, run_settings.filter);
    }
    host_close(streams.input);
    HostError closed = host_close(streams.output);

    // A lost read or write must not pass for success.
    if (result.read_failed) {
        say_file_failure(MessageId::input_read_error, input, reason_of(result.read_error));
        status = ExitStatus::file_failed;
    }
    if (result.write_failed || closed != HostError::none) {
        HostError why = result.write_failed ? result.write_error : closed;
        say_file_failure(MessageId::output_write_error, files.output, reason_of(why));
        status = ExitStatus::file_failed;
    }
    return status;
}
