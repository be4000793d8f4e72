// The filter on several cores, for regular files: a large log cut into
// segments (textio/segments.h), or the many logs of -o, a large one cut too.
//
// The thread that calls here plans the work: jobs, each a segment or a whole
// small log, in the order of the output. Worker threads take the jobs in
// that order, each into a slot of fixed buffers set up once: the bytes, read
// by position, and the steps of what they write, recorded by the filter loop
// (steps.h). The calling thread replays the steps in order through the
// one writer and is the only thread that writes, so the output, byte for
// byte, is what the one-pass loop writes (filter_loop.h), and a signal that
// ends the run waits for its write as ever. A slot is used again only once
// its job is replayed: the memory is bounded by the slots, whatever the size
// of the logs or how many there are.
#pragma once

#include <cstddef>
#include <string_view>

#include "filter/filter_loop.h"
#include "filter/many_logs.h"
#include "filter/slot_queue.h"
#include "host/host.h"

// The shape of the work: a test seam, so that tiny logs are cut at every
// offset and faults come where a test wants them.
struct ParallelShape {
    std::size_t segment_bytes = 0;  // 0: the program's own size
    int workers = 0;                // 0: one a processor the process may use
    HostReadAt read_at = host_read_at;
    HostStartThread start_thread = host_start_thread;  // the checks of -o's InFILEs too
};
extern ParallelShape parallel_shape;

// The workers a run would have; with fewer than two the one-pass loop runs.
int parallel_workers();

// Whether a regular file of that many bytes is large enough to be cut up:
// below it, starting threads costs more than they save.
bool worth_cutting(long long size);

// Whether a log of -o of that many bytes is read whole, by one worker that
// opens it; a larger one is cut into segments.
bool read_by_one_worker(long long size);

// As filter_log, for a regular file, read by position from offset from (the
// start of the log), never moving the descriptor's own position. Where the
// system starts no thread, it is filter_log, and so is each log of
// filter_logs_in_parallel.
FilterResult filter_log_in_parallel(int input, int output, const FilterSettings& settings, std::string_view name,
                                    long long from = 0);

// -o: as filter_logs_in_turn from the first log, stopping where it stops.
ManyLogsOutcome filter_logs_in_parallel(const ManyLogs& logs, const FilterSettings& settings);
