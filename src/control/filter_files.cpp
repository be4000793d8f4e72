#include "control/filter_files.h"

#include "control/file_messages.h"
#include "control/hints.h"
#include "control/run_settings.h"
#include "control/streams.h"
#include "filter/filter_loop.h"
#include "filter/listing.h"
#include "filter/many_logs.h"
#include "filter/parallel_filter.h"
#include "filter/seen_messages.h"
#include "filter/sender_count.h"
#include "encoding/convert.h"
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

// Whether -o's one InFILE is worth the cores: a regular file, large, and
// not standard input (read in its turn, in one pass).
static bool is_large(const char* name) {
    if (host_names_standard_stream(name)) return false;
    const HostFileId id = host_file_id_of(name);
    return id.kind == HostFileId::Kind::regular && worth_cutting(id.size);
}

// What -o's logs need of the run as the filter reads them.
struct EachInput {
    const FileNames* files;
    const Streams* streams;
};

static bool empty_at_first_open(void* context) {
    const auto& each = *static_cast<const EachInput*>(context);
    // empty_output answers success or file_failed, having said why.
    return empty_at_first_input(*each.files, *each.streams) == ExitStatus::success;
}

static void note_log(int log, const FilterResult& result, void* context) {
    note_input(static_cast<const EachInput*>(context)->files->inputs[log], result);
}

// How a run over -o's InFILEs ended, said, and its status: the one place
// for both paths. input: the name of the log read last.
static ExitStatus say_many_logs_outcome(const ManyLogsOutcome& outcome, const FileNames& files, const char*& input) {
    if (outcome.last >= 0) input = files.inputs[outcome.last];
    switch (outcome.failure) {
    case ManyLogsFailure::none: return ExitStatus::success;
    case ManyLogsFailure::open_failed:
        say_file_failure(MessageId::input_open_error, input, reason_of(outcome.open_error));
        break;
    case ManyLogsFailure::is_output:
        say_file_failure(MessageId::output_open_error, files.output, FileReason::also_input);
        break;
    case ManyLogsFailure::not_emptied: break;
    }
    return ExitStatus::file_failed;
}

// Every InFILE of -o, each a log of its own: on several cores where it
// pays, else one after another; the first failure ends the run.
static FilterResult filter_each(const FileNames& files, const Streams& streams, bool cores, ExitStatus& status,
                                const char*& input) {
    EachInput each{&files, &streams};
    ManyLogs logs;
    logs.names = files.inputs;
    logs.count = files.input_count;
    logs.output = streams.output;
    logs.standard_input = streams.input;
    logs.output_encoding = output_encoding();
    logs.each.first_opened = empty_at_first_open;
    logs.each.done = note_log;
    logs.each.known_small = input_known_small;
    logs.each.context = &each;
    ManyLogsOutcome outcome;
    if (cores && (files.input_count >= 2 || is_large(files.inputs[0])))
        outcome = filter_logs_in_parallel(logs, run_settings.filter);
    else
        filter_logs_in_turn(logs, 0, run_settings.filter, outcome);
    status = say_many_logs_outcome(outcome, files, input);
    return outcome.result;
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
        result = filter_each(files, streams, cores, status, input);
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
