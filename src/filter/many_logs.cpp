/*
 * Filters logs one after another into one output. Each is opened, compared with the output,
 * filtered and reported through the callbacks, while the outcome carries the result, any failure
 * and whether standard input was read from one log to the next. The first log that cannot go on
 * ends the run.
 */
#include "filter/many_logs.h"

#include "filter/listing.h"

bool goes_on_after(const FilterResult& result) {
    return !result.read_failed && !result.write_failed && !result.senders_overflowed && !result.out_of_memory;
}

bool first_log_opened(const ManyLogs& logs, int i, ManyLogsOutcome& outcome) {
    // Only log 0 asks the callback, so its answer comes before anything of that log is filtered.
    if (i != 0 || logs.each.first_opened(logs.each.context)) return true;
    outcome.failure = ManyLogsFailure::not_emptied;
    return false;
}

bool filter_log_in_turn(const ManyLogs& logs, int i, const FilterSettings& settings, ManyLogsOutcome& outcome) {
    const char* name = logs.names[i];
    HostError why = HostError::none;
    const bool standard = host_names_standard_stream(name);
    int fd = standard ? logs.standard_input : host_open_input(name, why);
    if (fd < 0) {
        outcome.failure = ManyLogsFailure::open_failed;
        outcome.open_error = why;
        return false;
    }
    // Each return from here on calls this first; standard input stays open, being the caller's
    // descriptor.
    auto done = [&] {
        if (!standard) host_close(fd);
    };
    // Checked before the output was opened, but files can change since.
    if (host_same_file(fd, logs.output)) {
        done();
        outcome.failure = ManyLogsFailure::is_output;
        return false;
    }
    if (!first_log_opened(logs, i, outcome)) {
        done();
        return false;
    }
    // Standard input is read once: given again, it is at its end, even
    // where a Ctrl-Z ended the first reading before the stream's end.
    outcome.result = standard && outcome.standard_read
                         ? FilterResult{}
                         : filter_log(fd, logs.output, settings, listing_name(name, logs.output_encoding));
    outcome.standard_read = outcome.standard_read || standard;
    done();
    // Reported even when the result then stops the run.
    logs.each.done(i, outcome.result, logs.each.context);
    return goes_on_after(outcome.result);
}

void filter_logs_in_turn(const ManyLogs& logs, int from, const FilterSettings& settings, ManyLogsOutcome& outcome) {
    for (int i = from; i < logs.count; ++i) {
        // Set before the log is tried, so after a failure it tells which one failed.
        outcome.last = i;
        if (!filter_log_in_turn(logs, i, settings, outcome)) return;
    }
}
