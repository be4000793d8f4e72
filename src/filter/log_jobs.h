// The jobs of the parallel path and what a slot holds for one: a segment
// of a large log, or a whole small log of -o, or a mark for a log the
// workers do not read; how the calling thread plans them, one log's
// segments or many logs, into the slot queue (slot_queue.h); and how a
// worker reads a job into its slot, recording the steps of what its stretch
// writes (steps.h) and handing them over.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "filter/filter_loop.h"
#include "filter/steps.h"
#include "filter/many_logs.h"
#include "filter/steps_utf8.h"
#include "filter/slot_queue.h"
#include "scan/chunk_scan.h"
#include "host/host.h"
#include "textio/line_reader.h"
#include "textio/segments.h"

// A segment: small enough that every worker's slot stays in its processor's
// cache, large enough that the reads, hand-overs and replays of segments
// cost little beside the scan (bench/run).
inline constexpr std::size_t SEGMENT_BYTES = 128 * 1024;
// A run of one log smaller than this goes in one pass, without threads (the
// logs of -o, when there are two or more, go on several cores whatever
// their size).
inline constexpr long long LEAST_CUT_BYTES = 4 * 1024 * 1024;
// A slot holds a whole job in the usual case: a segment (the last one takes
// in the rest of the log, less than two) and the line that ends it; a longer
// one is read in parts, each replayed before the next is read.
inline constexpr std::size_t SLOT_BYTES = 2 * SEGMENT_BYTES + 2 * LINE_WINDOW_BYTES;
inline constexpr std::size_t SLOT_STEPS = 4096;
// -8: room for the UTF-8 of what a slot's steps put, half again its bytes:
// a whole job of kanji and ASCII. Half-width katakana and bytes without a
// character take three bytes each; a job of them hands its steps over in
// parts, as a full record of steps does.
inline constexpr std::size_t SLOT_UTF8_BYTES = SLOT_BYTES / 2 * 3;

// Whether a log of -o of that many bytes is read whole by one worker, with
// segments of segment_bytes: a larger one is cut into segments.
inline bool reads_whole(long long size, std::size_t segment_bytes) {
    return size < 2 * static_cast<long long>(segment_bytes);
}

enum class JobKind : std::uint8_t {
    caller_opened,  // opened by the calling thread (one large log, or one of -o ahead), read by workers by position
    worker_opens,   // a small log of -o, opened, read and closed by its worker
    in_turn,        // not a regular file: read by the calling thread when its turn comes
    at_limit,       // met the limit of open files: from it on, the run goes in one pass
    open_failed,    // could not be opened (error)
    is_output,      // the output itself
};

struct Job {
    JobKind kind = JobKind::caller_opened;
    int log = 0;
    int fd = -1;
    // Where the job's segment nominally starts and ends (to < 0: at the end
    // of the log).
    long long from = 0, to = -1;
    // Of its log; a job both first and last reads the whole log.
    bool first = false, last = false;
    bool drop = false;                 // its log ended before it: nothing to read
    HostError error = HostError::none;
    const char* name = nullptr;        // worker_opens: the log's
};

// What a job's stretch left.
struct StretchEnd {
    Display display = Display::as_before;
    bool ends_input = false;  // the log ends in it: its end, a Ctrl-Z or a failed read
    // How its reading went: a selection, and where the log ends in it, how
    // it ended (a failed read, a title block waiting, a Ctrl-Z's unread bytes).
    FilterResult result;
};

// How a worker's open of its log went, known before its first hand-over.
enum class WorkerOpen : std::uint8_t { yes, failed, in_turn, at_limit };

// What slot k holds for the job queued in it.
struct Slot {
    Job job;
    // Handed over: the steps recorded (from steps_from on), and how the
    // job ended once it is done.
    std::size_t steps_from = 0, steps_size = 0;
    StretchEnd end;
    WorkerOpen worker_open = WorkerOpen::yes;
    HostError open_error = HostError::none;
    // -n, one large log: the handed steps' identities of each half of the
    // set are answered (by that half's thread, or the replay).
    std::array<std::atomic<bool>, SEEN_HALVES> answered{};
    LineReader reader;
    std::array<char, SEGMENT_LOOK_BYTES> look;
    // -n: reads on past the stretch, into look (which finding the segment is done with).
    LineReader look_reader;
    std::array<Step, SLOT_STEPS> steps;
    // On a cache line's start: left 8-aligned, the reads by position into
    // it and the scan of it cost -d -u about 3% of its time (bench/run).
    alignas(64) std::array<char, SLOT_BYTES> bytes;
};
extern std::span<Slot> slots;

// -8: a slot's UTF-8.
struct SlotUtf8 {
    std::array<Utf8Form, SLOT_STEPS> forms;
    std::array<char, SLOT_UTF8_BYTES> bytes;
};
SlotUtf8& utf8_of(const Slot& s);

// Allocates the slots once for the process; false where they cannot be had.
bool allocate_slots();
// -8: the same for their UTF-8.
bool allocate_utf8_slots();
// Gives them back, when a run could not start.
void give_slots_back();

// What every worker of a run reads its jobs with.
struct JobReading {
    const FilterSettings* settings = nullptr;
    ChunkScan scan;
    bool titles_always = false;  // -t: a segment starts after a line that fits no stop
    bool to_utf8 = false;  // -8: the workers convert what they put
    std::size_t segment_bytes = SEGMENT_BYTES;
    HostReadAt read_at = host_read_at;
    HostFileId output;  // -o: the output, which no log may be (planned or opened by a worker)
};
extern JobReading job_reading;

// A worker (the queue's one callback): takes the jobs in order and reads
// each into its slot. Its bench/run rows: every workload on a large file or
// under -o, the rows on two processors and the scaling table.
void work(void*);

// The jobs of one log, planned one at a time as slots come free.
struct LogJobs {
    int log = -1;
    int fd = -1;
    long long jobs = 0, next = 0;  // its number of jobs, and the next to plan
    long long base = 0;  // where the log starts in the file
};

void start_log_jobs(LogJobs& p, int log, int fd, long long size, long long base = 0);

// -o: the logs, each opened ahead of its turn as slots come free for its
// jobs, a regular file only: opening a named pipe could wait for its writer,
// so anything else waits for its turn. Opened ahead, a log that is the
// output is known then too. A log that meets the limit of open files while
// others are open ahead is tried again once they are replayed and closed;
// with none open ahead (the workers hold the descriptors), it is at_limit.
// One large log is a planner of that log alone, opened by the caller.
struct OpenedAhead {
    int log = -1;
    int fd = -1;
};

struct Planner {
    const ManyLogs* logs = nullptr;
    int next_log = 0;
    LogJobs current;  // the log whose jobs are planned now
    // The logs opened here, not yet replayed: the planner alone closes them,
    // each once it is replayed, and the rest at the run's end or its limit.
    // Each has a job in a slot, but for the current one.
    std::array<OpenedAhead, SLOTS + 1> opened;
    int opened_count = 0;
};

// A planner's logs when it has none but the one it starts with.
extern const ManyLogs NO_MORE_LOGS;

// Plans jobs while their slots are free, oldest being the oldest job whose
// slot is still in use.
void plan_jobs(Planner& m, long long oldest);

// Once log is replayed (a log read by workers that open it is not here).
void close_opened(Planner& m, int log);

// At the end of the run, or at the limit of open files once the workers
// are done: the logs opened ahead that were not replayed.
void close_all_opened(Planner& m);

// The later jobs of an ended log, from job from on, need not be read.
void drop_planned(long long from, int log);
