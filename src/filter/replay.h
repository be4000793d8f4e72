// The replay of the parallel path: the calling thread runs each part's
// steps through the one writer in job order (steps.h), carrying the
// display, -c's counts and -n's set from job to job; under -n on one large
// log a thread for each half of the set asks it ahead of the replay.
#pragma once

#include <string_view>

#include "filter/log_jobs.h"

// -n on one large log: starts a thread for each half of the set where
// the system starts one; false when none runs (the replay asks the set).
bool start_answerers(const FilterSettings& settings);
// Ends them, once the queue is stopped.
void stop_answerers();
// The queue's call as a part is handed over.
void wake_answerers(long long id);

// The replay of one log's jobs; the log's state after each.
struct LogReplay {
    StepReplay steps;
    FilterResult result;
    bool ended = false;  // the log ended: its later jobs are dropped
};

void start_log_replay(LogReplay& log, const FilterSettings& settings, std::string_view name);

// Replays log's jobs from job id on, planning ahead as slots come free,
// until its last; once the log ends (a Ctrl-Z, a failed read), its later
// jobs are no longer planned, and those planned are dropped unread. False
// when the run must stop.
bool replay_log(Planner& m, int log, long long& id, LogReplay& replay);

// Plans jobs of m while their slots are free, the replay being at job id.
void plan_ahead(Planner& m, long long id);

// One large log's end: what is held is written.
void flush_log(LogReplay& log);

// Waits for every part of job id and lets them go, replaying none.
void skip_job(long long id);

// Waits for job id's first part, the first of its log, writing what is
// gathered once the wait lasts.
void wait_log_handed(long long id);

// -o: the output of the logs read on several cores is one stream of writes,
// each log ending a message (writer_next_stream), so that many small logs go
// out in few writes. What is still held is written before anything else
// writes or a failure is said, so the bytes before it are out as in one
// pass; a write that fails there ends the run, as it would have in one pass
// at the log it came from.
struct ManyWrites {
    bool open = false;
};

void log_written(ManyWrites& w, int output);
void next_log_written(LogReplay& log);
// False when the writes failed; result then says so.
bool written_out(ManyWrites& w, FilterResult& result);
