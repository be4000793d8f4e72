#include "filter/parallel_filter.h"

#include "filter/listing.h"
#include "filter/log_jobs.h"
#include "filter/replay.h"
#include "encoding/convert.h"
#include "textio/writer.h"

ParallelShape parallel_shape;

// Sets up a run and starts its first worker; false when the slots cannot
// be had or no thread starts, and the run must go in one pass.
static bool start_run(const FilterSettings& settings) {
    if (!allocate_slots()) return false;
    job_reading.settings = &settings;
    job_reading.scan = scan_for(filter_stops(settings));
    job_reading.titles_always = settings.titles_always;
    job_reading.to_utf8 = writer_encoding() == TextEncoding::utf8 && allocate_utf8_slots();
    // The conversion's table is built by its first use: here, before the
    // workers share it.
    if (job_reading.to_utf8) (void)cp932_converter_available();
    job_reading.segment_bytes = parallel_shape.segment_bytes != 0 ? parallel_shape.segment_bytes : SEGMENT_BYTES;
    job_reading.read_at = parallel_shape.read_at;
    if (queue_start(parallel_workers(), parallel_shape.start_thread, work, wake_answerers)) return true;
    give_slots_back();
    return false;
}

// Ends the workers at once: no job is read or replayed after this.
static void end_run() {
    queue_stop();
    stop_answerers();
    queue_join_workers();
}

namespace {
// A run over many logs on several cores, as it goes.
struct ManyRun {
    const ManyLogs& logs;
    const FilterSettings& settings;
    Planner planner;
    long long id = 0;  // the next job to replay
    ManyWrites writes;
    ManyLogsOutcome outcome;
};

// What job id, the first of its log, turned out to be: a log a worker opens
// is known once the worker has handed over its first part.
JobKind kind_of(long long id, HostError& open_error) {
    Slot& s = slots[slot_of(id)];
    open_error = s.job.error;
    if (s.job.kind != JobKind::worker_opens) return s.job.kind;
    wait_log_handed(id);
    open_error = s.open_error;
    switch (s.worker_open) {
    case WorkerOpen::yes: break;
    case WorkerOpen::failed: return JobKind::open_failed;
    case WorkerOpen::in_turn: return JobKind::in_turn;
    case WorkerOpen::at_limit: return JobKind::at_limit;
    }
    return JobKind::worker_opens;
}

// Log i, read by workers: replayed. False when the run ends with it.
bool replay_many_log(ManyRun& r, int i, JobKind kind) {
    Slot& s = slots[slot_of(r.id)];
    if (kind == JobKind::caller_opened) {
        // A log cut into segments takes a while even when its first is
        // read already: what the logs before wrote goes out first, as in
        // one pass, not held up to its end; where that fails, the run ends
        // there, as one pass would have.
        if (!written_out(r.writes, r.outcome.result)) return false;
        wait_log_handed(r.id);
    } else if (queue.heads[slot_of(r.id)].final && s.end.result.read_failed &&
               !written_out(r.writes, r.outcome.result)) {
        // A log that failed to read ends the run: one pass had written the
        // logs before it by then, and where that failed, never read it.
        skip_job(r.id++);
        return false;
    }
    if (!first_log_opened(r.logs, i, r.outcome)) return false;
    log_written(r.writes, r.logs.output);
    LogReplay log;
    start_log_replay(log, r.settings, listing_name(r.logs.names[i], r.logs.output_encoding));
    const bool going = replay_log(r.planner, i, r.id, log);
    next_log_written(log);
    const bool run_ends = !going || !goes_on_after(log.result);
    // A run that ends in a log leaves jobs of it with the workers, which
    // may still read its descriptor: it is closed once they are done.
    if (run_ends) end_run();
    if (kind == JobKind::caller_opened) close_opened(r.planner, i);
    if (r.planner.current.log == i) r.planner.current = LogJobs{};
    r.outcome.result = log.result;
    r.logs.each.done(i, log.result, r.logs.each.context);
    return !run_ends;
}

// A log the workers do not read (read in its turn, not opened, the output,
// at the limit of open files): its job is passed by, and what the logs
// before wrote goes out before it is said or read. False when that write
// fails and the run ends there.
bool pass_by(ManyRun& r) {
    skip_job(r.id++);
    return written_out(r.writes, r.outcome.result);
}

// At the limit of open files: once the workers have closed theirs and the
// logs opened ahead are closed, the run holds what one pass holds, and the
// rest goes in one pass, as it would have all along. The run ends there.
bool go_on_in_one_pass(ManyRun& r, int from) {
    end_run();
    close_all_opened(r.planner);
    filter_logs_in_turn(r.logs, from, r.settings, r.outcome);
    return false;
}

bool end_at(ManyRun& r, ManyLogsFailure failure, HostError why) {
    r.outcome.failure = failure;
    r.outcome.open_error = why;
    return false;
}
}  // namespace

int parallel_workers() {
    if (parallel_shape.workers > 0) return parallel_shape.workers < MOST_WORKERS ? parallel_shape.workers : MOST_WORKERS;
    const int n = host_processors();
    return n < MOST_WORKERS ? n : MOST_WORKERS;
}

bool read_by_one_worker(long long size) {
    return reads_whole(size, parallel_shape.segment_bytes != 0 ? parallel_shape.segment_bytes : SEGMENT_BYTES);
}

bool worth_cutting(long long size) {
    const long long least =
        parallel_shape.segment_bytes != 0 ? 2 * static_cast<long long>(parallel_shape.segment_bytes) : LEAST_CUT_BYTES;
    return size >= least;
}

FilterResult filter_log_in_parallel(int input, int output, const FilterSettings& settings, std::string_view name,
                                    long long from) {
    if (!start_run(settings)) return filter_log(input, output, settings, name);
    Planner m;
    m.logs = &NO_MORE_LOGS;
    start_log_jobs(m.current, 0, input, host_regular_size(input), from);
    writer_open(output);
    LogReplay log;
    start_log_replay(log, settings, name);
    log.steps.answered = start_answerers(settings);
    long long id = 0;
    replay_log(m, 0, id, log);
    end_run();
    flush_log(log);
    return log.result;
}

ManyLogsOutcome filter_logs_in_parallel(const ManyLogs& logs, const FilterSettings& settings) {
    ManyRun r{logs, settings, {}, 0, {}, {}};
    if (!start_run(settings)) {
        filter_logs_in_turn(logs, 0, settings, r.outcome);
        return r.outcome;
    }
    r.planner.logs = &logs;
    job_reading.output = host_file_id(logs.output);
    bool going = true;
    for (int i = 0; going && i < logs.count; ++i) {
        r.outcome.last = i;
        plan_ahead(r.planner, r.id);
        HostError open_error = HostError::none;
        const JobKind kind = kind_of(r.id, open_error);
        switch (kind) {
        case JobKind::caller_opened:
        case JobKind::worker_opens: going = replay_many_log(r, i, kind); break;
        case JobKind::in_turn: going = pass_by(r) && filter_log_in_turn(logs, i, settings, r.outcome); break;
        case JobKind::at_limit: going = pass_by(r) && go_on_in_one_pass(r, i); break;
        case JobKind::open_failed: going = pass_by(r) && end_at(r, ManyLogsFailure::open_failed, open_error); break;
        case JobKind::is_output: going = pass_by(r) && end_at(r, ManyLogsFailure::is_output, open_error); break;
        }
    }
    written_out(r.writes, r.outcome.result);
    end_run();
    close_all_opened(r.planner);
    return r.outcome;
}
