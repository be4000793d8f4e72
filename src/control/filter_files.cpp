#include "control/filter_files.h"

#include "control/file_messages.h"
#include "control/hints.h"
#include "control/run_settings.h"
#include "control/streams.h"
#include "filter/filter_loop.h"
#include "filter/listing.h"
#include "filter/parallel_filter.h"
#include "filter/seen_messages.h"
#include "filter/sender_count.h"
#include "textio/writer.h"

namespace {
// The encoding of the output: CP932, or UTF-8 after -8 unless -p keeps it.
TextEncoding output_encoding() {
    return run_settings.utf8 && !run_settings.keep_shift_jis ? TextEncoding::utf8 : TextEncoding::cp932;
}
}  // namespace

// Whether the run writes nothing but the count at its end: -c without -l,
// whose listing goes out as the logs are read.
static bool writes_only_the_count() { return run_settings.filter.count_senders && !run_settings.filter.list_headers; }

// -w empties the output once the first log is open; when the count is all
// the run writes, only once the count is to be written, so that a run that
// fails before (a log unread, more senders than the table holds) leaves the
// output as it was.
static ExitStatus empty_at_first_input(const FileNames& files, const Streams& streams) {
    return writes_only_the_count() ? ExitStatus::success : empty_output(files, streams);
}

struct FirstOpen {
    const FileNames* files;
    const Streams* streams;
    ExitStatus status;
};

static bool empty_at_first_open(void* context) {
    auto& first = *static_cast<FirstOpen*>(context);
    first.status = empty_at_first_input(*first.files, *first.streams);
    return first.status == ExitStatus::success;
}

static void note_log(int log, const FilterResult& result, void* context) {
    note_input(static_cast<FirstOpen*>(context)->files->inputs[log], result);
}

// Every InFILE of -o on several cores, as filter_each reads them.
static FilterResult filter_each_in_parallel(const FileNames& files, const Streams& streams, ExitStatus& status,
                                            const char*& input) {
    FirstOpen first{&files, &streams, ExitStatus::success};
    ManyLogs logs;
    logs.names = files.inputs;
    logs.count = files.input_count;
    logs.output = streams.output;
    logs.standard_input = streams.input;
    logs.output_encoding = output_encoding();
    logs.first_open = empty_at_first_open;
    logs.log_done = note_log;
    logs.known_small = input_known_small;
    logs.context = &first;
    ManyLogsEnd end = filter_logs_in_parallel(logs, run_settings.filter);
    if (end.last >= 0) input = files.inputs[end.last];
    if (end.open_failed) {
        say_file_failure(MessageId::input_open_error, input, reason_of(end.open_error));
        status = ExitStatus::file_failed;
    } else if (end.is_output) {
        say_file_failure(MessageId::output_open_error, files.output, FileReason::also_input);
        status = ExitStatus::file_failed;
    } else if (end.first_open_failed) {
        status = first.status;
    }
    return end.result;
}

// Every InFILE of -o, one after another; the first failure ends the run.
// input: the name of the log read last.
static FilterResult filter_each(const FileNames& files, const Streams& streams, ExitStatus& status,
                                const char*& input) {
    const int output = streams.output;
    FilterResult result;
    bool standard_read = false;
    for (int i = 0; i < files.input_count; ++i) {
        input = files.inputs[i];
        HostError why;
        // "-" is standard input, open already and never closed here.
        const bool standard = host_names_standard_stream(input);
        int fd = standard ? streams.input : host_open_input(input, why);
        if (fd < 0) {
            say_file_failure(MessageId::input_open_error, input, reason_of(why));
            status = ExitStatus::file_failed;
            break;
        }
        // Checked before the output was opened, but files can change since.
        if (host_same_file(fd, output)) {
            if (!standard) host_close(fd);
            say_file_failure(MessageId::output_open_error, files.output, FileReason::also_input);
            status = ExitStatus::file_failed;
            break;
        }
        if (i == 0) status = empty_at_first_input(files, streams);
        if (status != ExitStatus::success) {
            if (!standard) host_close(fd);
            break;
        }
        // Standard input is read once: given again, it is at its end, even
        // where a Ctrl-Z ended the first reading before the stream's end.
        result = standard && standard_read ? FilterResult{}
                                           : filter_log(fd, output, run_settings.filter, listing_name(input, output_encoding()));
        standard_read = standard_read || standard;
        if (!standard) host_close(fd);
        note_input(input, result);
        if (result.read_failed || result.write_failed || result.senders_overflowed || result.out_of_memory) break;
    }
    return result;
}

// Whether -o's one InFILE is worth the cores: a regular file, large, and
// not standard input (read in its turn, in one pass).
static bool is_large(const char* name) {
    if (host_names_standard_stream(name)) return false;
    const HostFileId id = host_file_id_of(name);
    return id.kind == HostFileId::Kind::regular && worth_cutting(id.size);
}

// Standard input read by position, from `from`, leaves its descriptor where
// one pass would have, for whatever reads it next: at the end of the file,
// or after a Ctrl-Z with bytes behind it, past the block that held it, which
// only the same reading finds (so it is read again, writing nothing).
static void leave_as_one_pass(int input, long long from, const FilterResult& result) {
    if (result.ctrl_z_unread > 0 && host_set_position(input, from)) {
        skim_log(input, run_settings.filter);
        return;
    }
    const long long end = host_regular_size(input);
    if (end >= 0) host_set_position(input, end);
}

ExitStatus filter_files(const FileNames& files, Streams& streams) {
    ExitStatus status = ExitStatus::success;
    clear_hints();
    writer_set_encoding(output_encoding());
    const bool counting = run_settings.filter.count_senders;
    // -n: a run starts with no message written.
    seen_clear();
    const char* input = files.input_count > 0 ? files.inputs[0] : nullptr;
    FilterResult result;
    // Regular files go on several cores where there are, standard input
    // too when it is one; pipes, terminals and small files in one pass.
    const bool cores = parallel_workers() >= 2;
    if (counting && !clear_sender_counts()) {
        // No room for the table of -c: nothing is read.
        result.out_of_memory = true;
    } else if (files.output_option && files.input_count > 0) {
        result = cores && (files.input_count >= 2 || is_large(files.inputs[0]))
                     ? filter_each_in_parallel(files, streams, status, input)
                     : filter_each(files, streams, status, input);
    } else {
        // The input is open already; standard input is read from where it stands.
        status = empty_at_first_input(files, streams);
        const bool standard = files.input_count == 0;
        const long long from = standard ? host_position(streams.input) : 0;
        const long long size = host_regular_size(streams.input);
        const bool large = from >= 0 && size >= 0 && worth_cutting(size - from);
        if (status == ExitStatus::success && cores && large) {
            result = filter_log_in_parallel(streams.input, streams.output, run_settings.filter,
                                            listing_name(input, output_encoding()), from);
            if (standard) leave_as_one_pass(streams.input, from, result);
        } else if (status == ExitStatus::success) {
            result =
                filter_log(streams.input, streams.output, run_settings.filter, listing_name(input, output_encoding()));
        }
        note_input(input, result);
    }
    if (result.senders_overflowed || result.out_of_memory) {
        emit_message(result.out_of_memory ? MessageId::out_of_memory : MessageId::too_many_senders);
        status = ExitStatus::option_failed;
    } else if (counting && status == ExitStatus::success && !result.read_failed && !result.write_failed) {
        // The count comes once every input has been read; a run that failed
        // part-way has none.
        if (writes_only_the_count()) status = empty_output(files, streams);
        if (status == ExitStatus::success) {
            writer_open(streams.output);
            write_sender_counts();
            result.write_failed = !writer_flush();
            result.write_error = writer_error();
        }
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
