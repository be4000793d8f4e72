#include "filter/log_jobs.h"

#include <new>

std::span<Slot> slots;
JobReading job_reading;

// Taken when the first run on several cores starts, in one allocation: 24
// slots of 339,136 bytes on x86-64, 8.1 MB that a run in one pass never
// needs, and that as static data kept the program from starting at all
// under a tight limit of virtual memory (ulimit -v). Where they cannot be
// had, the run goes in one pass. They are kept for the process, whose end
// gives them back: freed at the end of the run, with the workers'
// processors still in the picture, they cost -d -u on a 100 MiB log about
// 5% of its time.
bool allocate_slots() {
    if (!slots.empty()) return true;
    Slot* taken = new (std::nothrow) Slot[SLOTS];
    if (taken == nullptr) return false;
    slots = std::span<Slot>(taken, SLOTS);
    return true;
}

// -8: a slot's UTF-8, taken like the slots by the first run on several
// cores that writes UTF-8 (24 of 445,440 bytes, 10.7 MB); without it the
// writer converts.
static std::span<SlotUtf8> utf8_slots;

bool allocate_utf8_slots() {
    if (utf8_slots.empty()) {
        SlotUtf8* taken = new (std::nothrow) SlotUtf8[SLOTS];
        if (taken != nullptr) utf8_slots = std::span<SlotUtf8>(taken, SLOTS);
    }
    return !utf8_slots.empty();
}

SlotUtf8& utf8_of(const Slot& s) { return utf8_slots[static_cast<std::size_t>(&s - slots.data())]; }

void give_slots_back() {
    delete[] slots.data();
    slots = {};
}

// Hands the slot's steps over and, unless the job is done, waits until they
// are replayed (or the run stops).
static void hand_over(Slot& s, bool final) {
    // Answered anew: what is handed now is a part of its own.
    for (auto& answered : s.answered) answered.store(false, std::memory_order_relaxed);
    queue_hand_over(static_cast<std::size_t>(&s - slots.data()), final);
}

// Hands over the slot's first count steps; under -8 converted first, in
// as many parts as the slot's UTF-8 room takes, each replayed before the
// next is converted.
static void hand_over_steps(Slot& s, std::size_t count, bool final) {
    s.steps_from = 0;
    s.steps_size = count;
    if (!job_reading.to_utf8) {
        hand_over(s, final);
        return;
    }
    SlotUtf8& u = utf8_of(s);
    for (;;) {
        const Utf8Part part =
            convert_steps(s.steps.data(), s.steps_from, count, u.forms.data(), u.bytes.data(), u.bytes.size());
        const bool last = part.end == count && !part.cut;
        s.steps_size = part.end;
        hand_over(s, final && last);
        if (last) return;
        if (queue.stopping.load()) {
            // Nothing is replayed any more.
            if (final) hand_over(s, true);
            return;
        }
        s.steps_from = part.end;
        if (part.cut) s.steps[--s.steps_from] = part.rest;
    }
}

static void hand_over_steps(StepRecorder& recorder) {
    hand_over_steps(*static_cast<Slot*>(recorder.owner), recorder.size, false);
    recorder.size = 0;
}

static bool recording_stopped(const StepRecorder&) { return queue.stopping.load(std::memory_order_relaxed); }

// Where a segment starts and ends, read through fd; false when it holds no line.
// The first segment starts where the log does.
static bool find_segment(Slot& s, int fd, bool first, long long& from, long long& to, StretchEnd& end) {
    // -t: a segment starts only after a whole line that fits none of the stops.
    const ChunkScan* stops = job_reading.titles_always ? &job_reading.scan : nullptr;
    if (!first) {
        // A start at or past the next segment's nominal start is that
        // segment's; the last one runs on to the end of the log.
        SegmentStart start = segment_start(fd, from, to, stops, job_reading.read_at, s.look.data());
        if (start.failed) {
            end.result.read_failed = end.ends_input = true;
            end.result.read_error = start.error;
            return false;
        }
        // No line starts in the segment's span: the one before takes it in;
        // or the file is shorter now than when it was cut up.
        if (start.at < 0) {
            end.ends_input = start.file_ended;
            return false;
        }
        from = start.at;
    }
    if (to >= 0) {
        // Not found, the segment runs to the end of the log, and ends it.
        SegmentStart next = segment_start(fd, to, -1, stops, job_reading.read_at, s.look.data());
        to = next.failed ? -1 : next.at;
    }
    return true;
}

// A log a worker opens, opened here so that the calling thread need not: -1
// when it cannot be, and why, in the slot.
static int open_in_worker(Slot& s, const Job& job) {
    s.worker_open = WorkerOpen::yes;
    if (job.kind != JobKind::worker_opens || job.drop) return job.fd;
    HostError why = HostError::none;
    int fd = host_open_input_ahead(job.name, why);
    const HostFileId id = fd >= 0 ? host_file_id(fd) : HostFileId{};
    if (fd < 0) {
        // Too many descriptors held at once (other workers', logs opened
        // ahead): the run ends its workers there and goes on in one pass.
        s.worker_open = why == HostError::too_many_open ? WorkerOpen::at_limit : WorkerOpen::failed;
        s.open_error = why;
    } else if (id.kind != HostFileId::Kind::regular || host_same_id(id, job_reading.output)) {
        // Replaced since it was looked at, by the output or by what cannot
        // be read by position (a named pipe): read in its turn.
        host_close(fd);
        fd = -1;
        s.worker_open = WorkerOpen::in_turn;
    }
    return fd;
}

namespace {
// The worker's own descriptor onto the log whose segments it reads last
// (host_reader_of), kept while its next job is of the same log.
struct OwnReader {
    int log = -1;
    int fd = -1;      // the log's descriptor, opened by the calling thread
    int reader = -1;  // the worker's
};
}  // namespace

static int reader_for(OwnReader& own, const Job& job) {
    if (own.log == job.log && own.fd == job.fd) return own.reader;
    host_close_reader(own.reader, own.fd);
    own.log = job.log;
    own.fd = job.fd;
    own.reader = host_reader_of(job.fd);
    return own.reader;
}

static void read_job(Slot& s, const Job& job, OwnReader& own) {
    StretchEnd end;
    std::size_t steps = 0;
    long long from = job.from, to = job.to;
    const int opened = open_in_worker(s, job);
    const bool reads =
        (job.kind == JobKind::caller_opened || (job.kind == JobKind::worker_opens && opened >= 0)) && !job.drop;
    // The calling thread's descriptor of a log is read by several workers at once.
    const int fd = reads && job.kind == JobKind::caller_opened ? reader_for(own, job) : opened;
    if (reads && ((job.first && job.last) || find_segment(s, fd, job.first, from, to, end))) {
        LineReader& r = s.reader;
        reader_open_range(r, fd, s.bytes.data(), s.bytes.size(), from, to);
        r.read_at = job_reading.read_at;
        reader_set_scan(r, job_reading.scan);
        StepRecorder recorder;
        recorder.steps = s.steps.data();
        recorder.capacity = s.steps.size();
        recorder.hand_over = hand_over_steps;
        recorder.stopped = recording_stopped;
        recorder.owner = &s;
        recorder.look_reader = &s.look_reader;
        recorder.look = s.look.data();
        recorder.look_size = s.look.size();
        const FilterSettings& settings = *job_reading.settings;
        const Display begins = !job.first ? Display::as_before : settings.initial_display ? Display::on : Display::off;
        end.display = filter_stretch(r, settings, begins, recorder, end.result);
        steps = recorder.size;
        end.result.ctrl_z_unread = unread_after_ctrl_z(r);
        end.result.read_failed = r.failed;
        end.result.read_error = r.error;
        end.ends_input = r.failed || r.ctrl_z || r.file_ended || r.until < 0;
    }
    if (job.kind == JobKind::worker_opens && opened >= 0) host_close(opened);
    // Nothing comes after the last job of a log, whatever it found.
    if (job.last) end.ends_input = true;
    s.end = end;
    hand_over_steps(s, steps, true);
}

void work(void*) {
    OwnReader own;
    for (long long id; (id = queue_take()) >= 0;) {
        Slot& s = slots[slot_of(id)];
        // Taken: the calling thread no longer changes it.
        const Job job = s.job;
        read_job(s, job, own);
    }
    host_close_reader(own.reader, own.fd);
}

// Plans job number `queued` into its slot, which is free: no worker
// looks at it until it is queued.
static void plan(const Job& job) {
    slots[slot_of(queue.queued)].job = job;
    queue_push();
}

void start_log_jobs(LogJobs& p, int log, int fd, long long size, long long base) {
    p.log = log;
    p.fd = fd;
    p.base = base;
    p.next = 0;
    // Segments of about segment_bytes, the last one taking in the rest; a
    // log too small for two is one job.
    const long long segment = static_cast<long long>(job_reading.segment_bytes);
    const long long bytes = size > base ? size - base : 0;
    p.jobs = bytes / segment >= 2 ? bytes / segment : 1;
}

static Job next_job(LogJobs& p) {
    Job job;
    job.log = p.log;
    job.fd = p.fd;
    job.first = p.next == 0;
    job.last = p.next == p.jobs - 1;
    job.from = p.base + p.next * static_cast<long long>(job_reading.segment_bytes);
    job.to = job.last ? -1 : p.base + (p.next + 1) * static_cast<long long>(job_reading.segment_bytes);
    ++p.next;
    return job;
}

const ManyLogs NO_MORE_LOGS;

static void keep_opened(Planner& m, int log, int fd) {
    m.opened[static_cast<std::size_t>(m.opened_count++)] = OpenedAhead{log, fd};
}

void close_opened(Planner& m, int log) {
    for (int k = 0; k < m.opened_count; ++k) {
        OpenedAhead& o = m.opened[static_cast<std::size_t>(k)];
        if (o.log != log) continue;
        host_close(o.fd);
        o = m.opened[static_cast<std::size_t>(--m.opened_count)];
        return;
    }
}

void close_all_opened(Planner& m) {
    for (int k = 0; k < m.opened_count; ++k) host_close(m.opened[static_cast<std::size_t>(k)].fd);
    m.opened_count = 0;
    m.current = LogJobs{};
}

void plan_jobs(Planner& m, long long oldest) {
    while (queue_has_room(oldest)) {
        if (m.current.next < m.current.jobs) {
            plan(next_job(m.current));
            continue;
        }
        if (m.next_log == m.logs->count) return;
        const char* name = m.logs->names[m.next_log];
        Job job;
        job.log = m.next_log;
        job.first = job.last = true;
        job.kind = JobKind::in_turn;
        // A small log after the first is opened by the worker that reads it:
        // the calling thread, which also writes every log, would otherwise
        // spend on opening and closing them as much as the workers on
        // reading. The first is opened here, before anything is written.
        // One the check of the InFILEs found small is not looked at again.
        // "-" is standard input: read in its turn, never looked up by name.
        const bool standard = host_names_standard_stream(name);
        const bool known_small =
            m.next_log > 0 && !standard && m.logs->each.known_small(m.next_log);
        const HostFileId id = known_small || standard ? HostFileId{} : host_file_id_of(name);
        if (known_small || (id.kind == HostFileId::Kind::regular && m.next_log > 0 &&
                            reads_whole(id.size, job_reading.segment_bytes) && !host_same_id(id, job_reading.output))) {
            job.kind = JobKind::worker_opens;
            job.name = name;
            ++m.next_log;
            plan(job);
            continue;
        }
        if (id.kind == HostFileId::Kind::regular) {
            HostError why = HostError::none;
            int fd = host_open_input_ahead(name, why);
            const long long size = fd >= 0 ? host_regular_size(fd) : -1;
            if (fd < 0 && why == HostError::too_many_open && m.opened_count > 0) return;
            if (fd < 0 && why == HostError::too_many_open) {
                job.kind = JobKind::at_limit;
            } else if (fd < 0) {
                job.kind = JobKind::open_failed;
                job.error = why;
            } else if (host_same_id(host_file_id(fd), job_reading.output)) {
                host_close(fd);
                job.kind = JobKind::is_output;
            } else if (size < 0) {
                // No longer a regular file: read in its turn after all.
                host_close(fd);
            } else {
                keep_opened(m, m.next_log, fd);
                start_log_jobs(m.current, m.next_log++, fd, size);
                continue;
            }
        }
        ++m.next_log;
        plan(job);
    }
}

void drop_planned(long long from, int log) {
    std::lock_guard<std::mutex> l(queue.lock);
    for (long long k = from > queue.taken.load() ? from : queue.taken.load(); k < queue.queued; ++k) {
        Slot& s = slots[slot_of(k)];
        if (s.job.log == log) s.job.drop = true;
    }
}
