#include "filter/parallel_filter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <thread>

#include "filter/listing.h"
#include "filter/log_plan.h"
#include "filter/plan_utf8.h"
#include "textio/convert.h"
#include "textio/segments.h"
#include "textio/writer.h"

ParallelShape parallel_shape;

namespace {
// A segment: small enough that every worker's slot stays in its processor's
// cache, large enough that the reads, hand-overs and replays of segments
// cost little beside the scan (bench/run).
constexpr std::size_t SEGMENT_BYTES = 128 * 1024;
// A log smaller than this is read in one pass, without threads.
constexpr long long LEAST_CUT_BYTES = 4 * 1024 * 1024;
// Three slots a worker: it reads the next job while its last waits to be
// replayed, and one more lets the others go on while a worker is held up
// (a busy machine): -d -u took about 0.8 of its time with two, and 24 slots
// of 258 KiB still keep a run under 8 MiB (bench/run).
constexpr int SLOTS = 3 * MOST_WORKERS;
// A slot holds a whole job in the usual case: a segment (the last one takes
// in the rest of the log, less than two) and the line that ends it; a longer
// one is read in parts, each replayed before the next is read.
constexpr std::size_t SLOT_BYTES = 2 * SEGMENT_BYTES + 2 * LINE_WINDOW_BYTES;
constexpr std::size_t SLOT_STEPS = 4096;
// -8: room for the UTF-8 of what a slot's steps put, half again its bytes:
// a whole job of kanji and ASCII. Half-width katakana and bytes without a
// character take three bytes each; a job of them hands its steps over in
// parts, as a full plan does.
constexpr std::size_t SLOT_UTF8_BYTES = SLOT_BYTES / 2 * 3;
constexpr int SPINS = 200;
// Looks at an identity's answer before asking the set for it: some tens of
// microseconds.
constexpr int ANSWER_SPINS = 20000;

enum class JobKind : std::uint8_t {
    read,      // read by a worker
    named,     // a small log of -o, opened, read and closed by a worker
    in_turn,   // not a regular file: read by the calling thread when its turn comes
    at_limit,  // met the limit of open files: from it on, the run goes in one pass
    unopened,  // could not be opened (error)
    output,    // the output itself
};

struct Job {
    JobKind kind = JobKind::read;
    int log = 0;
    int fd = -1;
    // Where the job's segment nominally starts and ends (to < 0: at the end
    // of the log).
    long long from = 0, to = -1;
    // Of its log; a job both first and last reads the whole log.
    bool first = false, last = false;
    bool drop = false;                 // its log ended before it: nothing to read
    HostError error = HostError::none;
    const char* name = nullptr;        // named: the log's
};

// What a job's stretch left.
struct StretchEnd {
    Display display = Display::as_before;
    bool ends_input = false;  // the log ends in it: its end, a Ctrl-Z or a failed read
    // How its reading went: a selection, and where the log ends in it, how
    // it ended (a failed read, a title block waiting, a Ctrl-Z's unread bytes).
    FilterResult result;
};

// How a worker's open of a named job went, known before its first hand-over.
enum class Opened : std::uint8_t { yes, failed, in_turn, at_limit };

enum SlotState : int { FREE, PLANNED, READING, HANDED };

struct Slot {
    std::atomic<int> state{FREE};
    long long id = -1;  // the job's number
    Job job;
    // Handed over: the steps recorded (from steps_from on), whether the job
    // is done, and how.
    std::size_t steps_from = 0, steps_size = 0;
    bool final = false;
    StretchEnd end;
    Opened opened = Opened::yes;
    HostError open_error = HostError::none;
    // -n, one large log: the handed steps' identities of each half of the
    // set are answered (by that half's thread, or the replay).
    std::array<std::atomic<bool>, SEEN_HALVES> answered{};
    std::condition_variable replayed;
    LineReader reader;
    std::array<char, SEGMENT_LOOK_BYTES> look;
    // -n: reads on past the stretch, into look (which finding the segment is done with).
    LineReader look_reader;
    std::array<PlanStep, SLOT_STEPS> steps;
    std::array<char, SLOT_BYTES> bytes;
};

// Taken when the first run on several cores starts, in one allocation: 24
// slots of 339,728 bytes on x86-64, 8.2 MB that a run in one pass never needs, and that as static data kept the
// program from starting at all under a tight limit of virtual memory (ulimit
// -v). Where they cannot be had, the run goes in one pass. They are kept for
// the process, whose end gives them back: freed at the end of the run, with
// the workers' processors still in the picture, they cost -d -u on a 100 MiB
// log about 5% of its time.
std::span<Slot> slots;

bool take_slots() {
    if (!slots.empty()) return true;
    Slot* taken = new (std::nothrow) Slot[SLOTS];
    if (taken == nullptr) return false;
    slots = std::span<Slot>(taken, SLOTS);
    return true;
}

// -8: a slot's UTF-8, taken like the slots by the first run on several
// cores that writes UTF-8 (about 11 MB); without it the writer converts.
struct SlotUtf8 {
    std::array<Utf8Form, SLOT_STEPS> forms;
    std::array<char, SLOT_UTF8_BYTES> bytes;
};
std::span<SlotUtf8> utf8_slots;

bool take_utf8_slots() {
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

// -n: who asks one half of the set. Whoever asks holds lock, and next says
// whose part is next.
struct Answerer {
    bool running = false;  // a thread of its own asks
    std::mutex lock;
    std::atomic<long long> next{0};  // the job whose handed part is asked next; -1: none
    long long waited = -1;           // the job the thread waits for (under the engine's lock)
    std::condition_variable work;
    HostThread thread;
};

struct Engine {
    std::mutex lock;
    std::condition_variable work;    // a job to take, or the end
    std::condition_variable handed;  // a slot handed over
    // Changed under the lock; atomic so that a worker may look without it.
    std::atomic<long long> planned{0};  // job k is planned in slots[k % SLOTS] when k < planned
    std::atomic<long long> taken{0};    // jobs taken by workers
    long long waited = -1;              // the job the calling thread waits for
    std::atomic<int> spinning{0};       // workers looking for a job before they sleep
    std::atomic<bool> stopping{false};  // no job will come, and none is replayed
    const FilterSettings* settings = nullptr;
    ChunkScan scan;
    bool quiet = false;  // -t: segments start after quiet lines only
    bool to_utf8 = false;  // -8: the workers convert what they put
    std::size_t segment_bytes = SEGMENT_BYTES;
    HostReadAt read_at = host_read_at;
    int most_workers = 0;
    int started = 0;
    HostFileId output;  // -o: the output, which no log may be (planned or opened by a worker)
    HostStartThread start_thread = host_start_thread;
    std::array<HostThread, MOST_WORKERS> threads;
    // -n on one large log: a thread for each half of the set asks it, part
    // by part in job order, ahead of the replay, which then only reads the
    // answers; or the replay asks it, for a part that thread has not come to.
    std::array<Answerer, SEEN_HALVES> answerers;
    bool answering = false;  // any of them runs
};

Engine engine;

// --- Workers ----------------------------------------------------------------------

// Hands the slot's steps over and, unless the job is done, waits until they
// are replayed (or the run stops).
void hand_over(Slot& s, bool final) {
    std::unique_lock<std::mutex> l(engine.lock);
    s.final = final;
    for (auto& answered : s.answered) answered.store(false, std::memory_order_relaxed);
    s.state.store(HANDED, std::memory_order_release);
    if (engine.waited == s.id) engine.handed.notify_one();
    // A set's thread also wakes when the replay has asked past its job.
    for (Answerer& a : engine.answerers)
        if (a.waited >= 0 && (a.waited == s.id || a.waited != a.next.load(std::memory_order_relaxed)))
            a.work.notify_one();
    if (final) return;
    s.replayed.wait(l, [&] { return s.state.load() != HANDED || engine.stopping.load(); });
}

// Hands over the slot's first count steps; under -8 converted first, in
// as many parts as the slot's UTF-8 room takes, each replayed before the
// next is converted.
void hand_over_steps(Slot& s, std::size_t count, bool final) {
    s.steps_from = 0;
    s.steps_size = count;
    if (!engine.to_utf8) {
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
        if (engine.stopping.load()) {
            // Nothing is replayed any more.
            if (final) hand_over(s, true);
            return;
        }
        s.steps_from = part.end;
        if (part.cut) s.steps[--s.steps_from] = part.rest;
    }
}

void hand_over_steps(PlanRecorder& recorder) {
    hand_over_steps(*static_cast<Slot*>(recorder.owner), recorder.size, false);
    recorder.size = 0;
}

bool recording_stopped(const PlanRecorder&) { return engine.stopping.load(std::memory_order_relaxed); }

// Where a segment starts and ends, read through fd; false when it holds no line.
// The first segment starts where the log does.
bool find_segment(Slot& s, int fd, bool first, long long& from, long long& to, StretchEnd& end) {
    const ChunkScan* quiet = engine.quiet ? &engine.scan : nullptr;
    if (!first) {
        // A start at or past the next segment's nominal start is that
        // segment's; the last one runs on to the end of the log.
        SegmentStart start = segment_start(fd, from, to, quiet, engine.read_at, s.look.data());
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
        SegmentStart next = segment_start(fd, to, -1, quiet, engine.read_at, s.look.data());
        to = next.failed ? -1 : next.at;
    }
    return true;
}

// A named job's log, opened here so that the calling thread need not: -1
// when it cannot be, and why, in the slot.
int open_named(Slot& s, const Job& job) {
    s.opened = Opened::yes;
    if (job.kind != JobKind::named || job.drop) return job.fd;
    HostError why = HostError::none;
    int fd = host_open_input_ahead(job.name, why);
    const HostFileId id = fd >= 0 ? host_file_id(fd) : HostFileId{};
    if (fd < 0) {
        // Too many descriptors held at once (other workers', logs opened
        // ahead): the run ends its workers there and goes on in one pass.
        s.opened = why == HostError::too_many_open ? Opened::at_limit : Opened::failed;
        s.open_error = why;
    } else if (id.kind != HostFileId::Kind::regular || host_same_id(id, engine.output)) {
        // Replaced since it was looked at, by the output or by what cannot
        // be read by position (a named pipe): read in its turn.
        host_close(fd);
        fd = -1;
        s.opened = Opened::in_turn;
    }
    return fd;
}

// The worker's own descriptor onto the log whose segments it reads last
// (host_reader_of), kept while its next job is of the same log.
struct OwnReader {
    int log = -1;
    int fd = -1;      // the log's descriptor, opened by the calling thread
    int reader = -1;  // the worker's
};

int reader_for(OwnReader& own, const Job& job) {
    if (own.log == job.log && own.fd == job.fd) return own.reader;
    host_close_reader(own.reader, own.fd);
    own.log = job.log;
    own.fd = job.fd;
    own.reader = host_reader_of(job.fd);
    return own.reader;
}

void read_job(Slot& s, const Job& job, OwnReader& own) {
    StretchEnd end;
    std::size_t steps = 0;
    long long from = job.from, to = job.to;
    const int opened = open_named(s, job);
    const bool reads = (job.kind == JobKind::read || (job.kind == JobKind::named && opened >= 0)) && !job.drop;
    // The calling thread's descriptor of a log is read by several workers at once.
    const int fd = reads && job.kind == JobKind::read ? reader_for(own, job) : opened;
    if (reads && ((job.first && job.last) || find_segment(s, fd, job.first, from, to, end))) {
        LineReader& r = s.reader;
        reader_open_range(r, fd, s.bytes.data(), s.bytes.size(), from, to);
        r.read_at = engine.read_at;
        reader_set_scan(r, engine.scan);
        PlanRecorder plan;
        plan.steps = s.steps.data();
        plan.capacity = s.steps.size();
        plan.hand_over = hand_over_steps;
        plan.stopped = recording_stopped;
        plan.owner = &s;
        plan.look_reader = &s.look_reader;
        plan.look = s.look.data();
        plan.look_size = s.look.size();
        const FilterSettings& settings = *engine.settings;
        const Display begins = !job.first ? Display::as_before : settings.initial_display ? Display::on : Display::off;
        end.display = filter_stretch(r, settings, begins, plan, end.result);
        steps = plan.size;
        end.result.ctrl_z_unread = unread_after_ctrl_z(r);
        end.result.read_failed = r.failed;
        end.result.read_error = r.error;
        end.ends_input = r.failed || r.ctrl_z || r.file_ended || r.until < 0;
    }
    if (job.kind == JobKind::named && opened >= 0) host_close(opened);
    // Nothing comes after the last job of a log, whatever it found.
    if (job.last) end.ends_input = true;
    s.end = end;
    hand_over_steps(s, steps, true);
}

// A worker: takes the jobs in order and reads each into its slot. Its
// bench/run rows: every workload on a large file or under -o, the rows on
// two processors and the scaling table.
void work(void*) {
    OwnReader own;
    std::unique_lock<std::mutex> l(engine.lock);
    for (;;) {
        // A job comes within microseconds while the log lasts: a worker
        // looks for it a while before it sleeps, without the lock, which
        // the calling thread needs.
        if (engine.taken == engine.planned && !engine.stopping) {
            ++engine.spinning;
            l.unlock();
            for (int spin = 0; spin < SPINS && engine.taken.load(std::memory_order_relaxed) ==
                                                   engine.planned.load(std::memory_order_relaxed) &&
                               !engine.stopping.load(std::memory_order_relaxed);
                 ++spin)
                std::this_thread::yield();
            l.lock();
            // Under the lock, before the wait looks at the jobs: a job
            // planned after this wakes the worker (plan).
            --engine.spinning;
        }
        engine.work.wait(l, [] { return engine.taken < engine.planned || engine.stopping.load(); });
        if (engine.stopping.load() || engine.taken == engine.planned) break;
        Slot& s = slots[static_cast<std::size_t>(engine.taken % SLOTS)];
        s.id = engine.taken++;
        s.state.store(READING);
        const Job job = s.job;
        l.unlock();
        read_job(s, job, own);
        l.lock();
    }
    l.unlock();
    host_close_reader(own.reader, own.fd);
}

// --- The calling thread: planning ---------------------------------------------

// Starts one more worker. A system that starts no more threads leaves the
// run the workers it has.
bool start_worker() {
    if (engine.start_thread(engine.threads[static_cast<std::size_t>(engine.started)], work, nullptr)) {
        ++engine.started;
        return true;
    }
    engine.most_workers = engine.started;
    return false;
}

// Sets up a run and starts its first worker; false when the slots cannot
// be had or no thread starts, and the run must go in one pass.
bool start_engine(const FilterSettings& settings) {
    if (!take_slots()) return false;
    engine.planned = engine.taken = 0;
    engine.waited = -1;
    engine.stopping = false;
    engine.settings = &settings;
    engine.scan = scan_for(filter_stops(settings));
    engine.quiet = settings.titles_always;
    engine.to_utf8 = writer_encoding() == TextEncoding::utf8 && take_utf8_slots();
    // The conversion's table is built by its first use: here, before the
    // workers share it.
    if (engine.to_utf8) (void)cp932_converter_available();
    engine.segment_bytes = parallel_shape.segment_bytes != 0 ? parallel_shape.segment_bytes : SEGMENT_BYTES;
    engine.read_at = parallel_shape.read_at;
    engine.start_thread = parallel_shape.start_thread;
    engine.most_workers = parallel_workers();
    engine.started = 0;
    for (Slot& s : slots) s.state = FREE;
    if (start_worker()) return true;
    give_slots_back();
    return false;
}

// Plans job number `planned` (its slot is free), starting a worker for it
// while there are fewer than jobs.
void plan(const Job& job) {
    {
        std::lock_guard<std::mutex> l(engine.lock);
        Slot& s = slots[static_cast<std::size_t>(engine.planned % SLOTS)];
        s.job = job;
        s.state.store(PLANNED);
        ++engine.planned;
    }
    // A worker that is looking takes the job without being woken, which
    // costs the calling thread a system call.
    if (engine.spinning.load() == 0) engine.work.notify_one();
    if (engine.started < engine.most_workers && engine.started < engine.planned) start_worker();
}

// The jobs whose last parts the writer may still point into
// (writer_gather), the latest last.
std::array<long long, 8> gathered_jobs{};
long long gathered_count = 0;

// Whether the next job's slot is free: its last job is replayed and the
// writer points no more into it.
bool slot_free_for_next(long long consumed) {
    const int kept = writer_kept_parts();
    const long long oldest =
        kept > 0 ? gathered_jobs[static_cast<std::size_t>((gathered_count - kept) % gathered_jobs.size())] : consumed;
    return engine.planned < oldest + SLOTS;
}

// The jobs of one log, planned one at a time as slots come free.
struct LogPlan {
    int log = -1;
    int fd = -1;
    long long jobs = 0, next = 0;  // its number of jobs, and the next to plan
    long long base = 0;  // where the log starts in the file
};

void start_log_plan(LogPlan& p, int log, int fd, long long size, long long base = 0) {
    p.log = log;
    p.fd = fd;
    p.base = base;
    p.next = 0;
    // Segments of about segment_bytes, the last one taking in the rest; a
    // log too small for two is one job.
    const long long segment = static_cast<long long>(engine.segment_bytes);
    const long long bytes = size > base ? size - base : 0;
    p.jobs = bytes / segment >= 2 ? bytes / segment : 1;
}

Job next_job(LogPlan& p) {
    Job job;
    job.log = p.log;
    job.fd = p.fd;
    job.first = p.next == 0;
    job.last = p.next == p.jobs - 1;
    job.from = p.base + p.next * static_cast<long long>(engine.segment_bytes);
    job.to = job.last ? -1 : p.base + (p.next + 1) * static_cast<long long>(engine.segment_bytes);
    ++p.next;
    return job;
}

// --- The calling thread: replaying ---------------------------------------------

bool handed(const Slot& s) { return s.state.load(std::memory_order_acquire) == HANDED; }

// Asks that half of the set for its identities of the part handed in s,
// job id's, its next, with its answerer's lock held.
void answer_part(Slot& s, long long id, std::size_t half) {
    Answerer& a = engine.answerers[half];
    const bool going = answer_identities(s.steps.data() + s.steps_from, s.steps_size - s.steps_from, half);
    const bool final = s.final;
    const bool ends = final && s.end.ends_input;
    s.answered[half].store(true, std::memory_order_release);
    if (!going || ends)
        a.next.store(-1, std::memory_order_relaxed);
    else if (final)
        a.next.store(id + 1, std::memory_order_relaxed);
}

void wait_handed(Slot& s, long long id) {
    // A job takes tens of microseconds: waiting a little costs less than
    // sleeping and being woken.
    for (int spin = 0; spin < SPINS && !handed(s); ++spin) std::this_thread::yield();
    if (!handed(s)) {
        std::unique_lock<std::mutex> l(engine.lock);
        engine.waited = id;
        engine.handed.wait(l, [&] { return handed(s); });
        engine.waited = -1;
    }
}

// The part being replayed, for answer_now.
struct ReplayedPart {
    Slot* slot;
    long long id;
};

// -n: the replay has come to an identity that its half's thread has not
// answered yet. While that thread is at this part it answers within
// microseconds; else (it is asleep or, on a loaded machine, not running at
// all, which would hold the replay up far longer) the part's half is asked
// here.
void answer_now(const PlanStep& step, std::size_t half, void* context) {
    Answerer& a = engine.answerers[half];
    if (a.running)
        for (int spin = 0; spin < ANSWER_SPINS; ++spin)
            if (identity_answered(step)) return;
    const ReplayedPart& part = *static_cast<const ReplayedPart*>(context);
    std::lock_guard<std::mutex> l(a.lock);
    if (!part.slot->answered[half].load(std::memory_order_relaxed)) answer_part(*part.slot, part.id, half);
}

// The thread of a half of the set (-n, one large log): answers that half's
// identities of every part in job order, ahead of the replay, until the log
// ends, the half has no room or the run stops.
void answer(void* context) {
    Answerer& a = *static_cast<Answerer*>(context);
    const auto half = static_cast<std::size_t>(&a - engine.answerers.data());
    for (;;) {
        const long long id = a.next.load(std::memory_order_acquire);
        if (id < 0) return;
        Slot& s = slots[static_cast<std::size_t>(id % SLOTS)];
        // While id is next, a part handed in its slot and not answered is
        // id's: a later job takes the slot only once id is answered. Not
        // answered is looked at first: a part the replay answered may be
        // released, and the next handed, between the two looks.
        auto unanswered = [&] { return !s.answered[half].load(std::memory_order_acquire) && handed(s); };
        auto due = [&] { return a.next.load(std::memory_order_acquire) != id || unanswered(); };
        // As the replay waits: a little while awake first.
        for (int spin = 0; spin < SPINS && !due(); ++spin) std::this_thread::yield();
        if (!due()) {
            std::unique_lock<std::mutex> l(engine.lock);
            a.waited = id;
            a.work.wait(l, [&] { return engine.stopping.load() || due(); });
            a.waited = -1;
        }
        if (engine.stopping.load()) return;
        std::lock_guard<std::mutex> l(a.lock);
        // The replay may have asked for it meanwhile.
        if (a.next.load(std::memory_order_relaxed) == id && unanswered()) answer_part(s, id, half);
    }
}

// Lets the worker go on with its job, or frees the slot once the job is done.
void release(Slot& s) {
    // Once the state is stored the worker may go on and hand over again:
    // final is read before.
    const bool final = s.final;
    {
        std::lock_guard<std::mutex> l(engine.lock);
        s.state.store(final ? FREE : READING);
    }
    if (!final) s.replayed.notify_one();
}

// Replays every part of job id (or, without replay, only waits for them).
// False when the run must stop: a write failed, or -c overflowed. Its
// bench/run rows: every workload on a large file or under -o, the rows on
// two processors and the scaling table.
bool take_job(long long id, PlanReplay* replay, StretchEnd& end) {
    Slot& s = slots[static_cast<std::size_t>(id % SLOTS)];
    for (;;) {
        wait_handed(s, id);
        bool going = true;
        if (replay != nullptr) {
            ReplayedPart part{&s, id};
            replay->answer_now = answer_now;
            replay->part = &part;
            if (engine.to_utf8) {
                replay->utf8 = utf8_of(s).forms.data() + s.steps_from;
                replay->utf8_bytes = utf8_of(s).bytes.data();
            }
            going = replay_plan(s.steps.data() + s.steps_from, s.steps_size - s.steps_from, *replay);
            replay->part = nullptr;
            // A part with no identity of a half is answered all the same
            // before it is released: the half's thread then goes on from the
            // next part, not from a later job that takes the slot.
            for (std::size_t half = 0; going && half < SEEN_HALVES; ++half) {
                Answerer& a = engine.answerers[half];
                if (!a.running || s.answered[half].load(std::memory_order_acquire)) continue;
                std::lock_guard<std::mutex> l(a.lock);
                if (!s.answered[half].load(std::memory_order_relaxed)) answer_part(s, id, half);
            }
            // A worker reads on into the slot after a part that is not its
            // job's last: the writer takes out of it what it still points
            // at. A last part's bytes stay until the slot is planned again,
            // which waits for the writer to let go of them.
            if (s.final) {
                writer_gather();
                gathered_jobs[static_cast<std::size_t>(gathered_count++ % gathered_jobs.size())] = id;
            } else {
                writer_settle();
            }
        }
        const bool final = s.final;
        if (final) end = s.end;
        release(s);
        if (!going) return false;
        if (final) return true;
    }
}

// Ends the workers at once: no job is read or replayed after this.
void end_engine() {
    {
        std::lock_guard<std::mutex> l(engine.lock);
        engine.stopping = true;
    }
    engine.work.notify_all();
    for (Slot& s : slots) s.replayed.notify_all();
    for (Answerer& a : engine.answerers) {
        if (!a.running) continue;
        a.work.notify_all();
        host_join_thread(a.thread);
        a.running = false;
    }
    engine.answering = false;
    for (int w = 0; w < engine.started; ++w) host_join_thread(engine.threads[static_cast<std::size_t>(w)]);
    engine.started = 0;
}

// Replays the jobs of one log from job id on; the log's state after each.
struct LogReplay {
    PlanReplay plan;
    FilterResult result;
    bool ended = false;  // the log ended: its later jobs are dropped
};

// Takes one job of a log. False when the run must stop.
bool take_log_job(long long id, LogReplay& log) {
    StretchEnd end;
    bool going = take_job(id, log.ended ? nullptr : &log.plan, end);
    if (!going) {
        log.result.senders_overflowed = log.plan.senders_overflowed;
        log.result.out_of_memory = log.plan.out_of_memory;
        return false;
    }
    if (log.ended) return true;
    if (end.display != Display::as_before) log.plan.shown = end.display == Display::on;
    const bool selected = log.result.selected || end.result.selected;
    // The stretch that ends the log says how its reading ended. (A set with
    // no room, -n, has failed the replay before: the worker's answer came
    // from it.)
    if (end.ends_input) {
        log.ended = true;
        log.result = end.result;
    }
    log.result.selected = selected;
    return true;
}

// -o: the logs, each opened ahead of its turn as slots come free for its
// jobs, a regular file only: opening a named pipe could wait for its writer,
// so anything else waits for its turn. Opened ahead, a log that is the
// output is known then too. A log that meets the limit of open files while
// others are open ahead is tried again once they are replayed and closed;
// with none open ahead (the workers hold the descriptors), it is at_limit.
// One large log is a plan of that log alone, opened by the caller.
struct OpenedAhead {
    int log = -1;
    int fd = -1;
};

struct ManyPlan {
    const ManyLogs* logs = nullptr;
    int next_log = 0;
    LogPlan current;  // the log whose jobs are planned now
    // The logs opened here, not yet replayed: the planner alone closes them,
    // each once it is replayed, and the rest at the run's end or its limit.
    // Each has a job in a slot, but for the current one.
    std::array<OpenedAhead, SLOTS + 1> opened;
    int opened_count = 0;
};

const ManyLogs NO_MORE_LOGS;

void keep_opened(ManyPlan& m, int log, int fd) {
    m.opened[static_cast<std::size_t>(m.opened_count++)] = OpenedAhead{log, fd};
}

// Once log is replayed (a log read by workers that open it is not here).
void close_opened(ManyPlan& m, int log) {
    for (int k = 0; k < m.opened_count; ++k) {
        OpenedAhead& o = m.opened[static_cast<std::size_t>(k)];
        if (o.log != log) continue;
        host_close(o.fd);
        o = m.opened[static_cast<std::size_t>(--m.opened_count)];
        return;
    }
}

// At the end of the run, or at the limit of open files once the workers
// are done: the logs opened ahead that were not replayed.
void close_all_opened(ManyPlan& m) {
    for (int k = 0; k < m.opened_count; ++k) host_close(m.opened[static_cast<std::size_t>(k)].fd);
    m.opened_count = 0;
    m.current = LogPlan{};
}

void plan_logs(ManyPlan& m, long long consumed) {
    while (slot_free_for_next(consumed)) {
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
                            read_by_one_worker(id.size) && !host_same_id(id, engine.output))) {
            job.kind = JobKind::named;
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
                job.kind = JobKind::unopened;
                job.error = why;
            } else if (host_same_id(host_file_id(fd), engine.output)) {
                host_close(fd);
                job.kind = JobKind::output;
            } else if (size < 0) {
                // No longer a regular file: read in its turn after all.
                host_close(fd);
            } else {
                keep_opened(m, m.next_log, fd);
                start_log_plan(m.current, m.next_log++, fd, size);
                continue;
            }
        }
        ++m.next_log;
        plan(job);
    }
}

void finish_log(LogReplay& log) {
    log.result.write_failed = !writer_flush();
    log.result.write_error = writer_error();
}

// -o: the output of the logs read on several cores is one stream of writes,
// each log ending a message (writer_next_stream), so that many small logs go
// out in few writes. What is still held is written before anything else
// writes or a failure is said, so the bytes before it are out as in one
// pass; a write that fails there ends the run, as it would have in one pass
// at the log it came from.
struct ManyWrites {
    bool open = false;
};

void log_written(ManyWrites& w, int output) {
    if (!w.open) writer_open(output);
    w.open = true;
}

void next_log_written(LogReplay& log) {
    writer_next_stream();
    log.result.write_failed = writer_failed();
    log.result.write_error = writer_error();
}

// False when the writes failed; result then says so.
bool written_out(ManyWrites& w, FilterResult& result) {
    if (!w.open) return true;
    w.open = false;
    if (writer_flush()) return true;
    result.write_failed = true;
    result.write_error = writer_error();
    return false;
}

// How long the replay waits for a log before the output gathered from the
// logs before goes out, for whoever reads it as it comes (a pipe, a
// terminal): a log read from a slow disk need not hold back the others'.
constexpr std::chrono::milliseconds SEND_AFTER{2};

// Waits for job id's first part, the first of its log, writing what is
// gathered once the wait lasts.
void wait_log_handed(Slot& s, long long id) {
    for (int spin = 0; spin < SPINS && !handed(s); ++spin) std::this_thread::yield();
    if (handed(s)) return;
    std::unique_lock<std::mutex> l(engine.lock);
    engine.waited = id;
    if (!engine.handed.wait_for(l, SEND_AFTER, [&] { return handed(s); }) && writer_holds_bytes()) {
        l.unlock();
        writer_send();
        l.lock();
    }
    engine.handed.wait(l, [&] { return handed(s); });
    engine.waited = -1;
}

// The later jobs of an ended log need not be read.
void drop_planned(long long from, int log) {
    std::lock_guard<std::mutex> l(engine.lock);
    for (long long k = from > engine.taken.load() ? from : engine.taken.load(); k < engine.planned; ++k) {
        Slot& s = slots[static_cast<std::size_t>(k % SLOTS)];
        if (s.job.log == log) s.job.drop = true;
    }
}

// Replays log's jobs from job id on, planning ahead as slots come free,
// until its last; once the log ends (a Ctrl-Z, a failed read), its later
// jobs are no longer planned, and those planned are dropped unread. False
// when the run must stop.
bool replay_log(ManyPlan& m, int log, long long& id, LogReplay& replay) {
    for (;;) {
        plan_logs(m, id);
        // Once the log has ended, it has no job beyond those planned.
        if (id == engine.planned) return true;
        const Job next = slots[static_cast<std::size_t>(id % SLOTS)].job;
        if (next.log != log) return true;
        const bool was_ended = replay.ended;
        if (!take_log_job(id++, replay)) return false;
        if (next.last) return true;
        if (replay.ended && !was_ended) {
            if (m.current.log == log) m.current.next = m.current.jobs;
            drop_planned(id, log);
        }
    }
}

void start_log_replay(LogReplay& log, const FilterSettings& settings, std::string_view name) {
    log.plan.shown = settings.initial_display;
    log.plan.each_once = settings.each_message_once;
    log.plan.name = name;
}

// Waits for every part of job id and lets them go, replaying none.
void skip_job(long long id) {
    StretchEnd none;
    take_job(id, nullptr, none);
}

// A run over many logs on several cores, as it goes.
struct ManyRun {
    const ManyLogs& logs;
    const FilterSettings& settings;
    ManyPlan plan;
    long long id = 0;  // the next job to replay
    ManyWrites writes;
    ManyLogsOutcome outcome;
};

// What job id, the first of its log, turned out to be: a log a worker opens
// is known once the worker has handed over its first part.
JobKind kind_of(long long id, HostError& open_error) {
    Slot& s = slots[static_cast<std::size_t>(id % SLOTS)];
    open_error = s.job.error;
    if (s.job.kind != JobKind::named) return s.job.kind;
    wait_log_handed(s, id);
    open_error = s.open_error;
    switch (s.opened) {
    case Opened::yes: break;
    case Opened::failed: return JobKind::unopened;
    case Opened::in_turn: return JobKind::in_turn;
    case Opened::at_limit: return JobKind::at_limit;
    }
    return JobKind::named;
}

// Log i, read by workers: replayed. False when the run ends with it.
bool replay_many_log(ManyRun& r, int i, JobKind kind) {
    Slot& s = slots[static_cast<std::size_t>(r.id % SLOTS)];
    if (kind == JobKind::read) {
        // A log cut into segments takes a while even when its first is
        // read already: what the logs before wrote goes out first, as in
        // one pass, not held up to its end; where that fails, the run ends
        // there, as one pass would have.
        if (!written_out(r.writes, r.outcome.result)) return false;
        wait_log_handed(s, r.id);
    } else if (s.final && s.end.result.read_failed && !written_out(r.writes, r.outcome.result)) {
        // A log that failed to read ends the run: one pass had written the
        // logs before it by then, and where that failed, never read it.
        skip_job(r.id++);
        return false;
    }
    if (i == 0 && !r.logs.each.first_opened(r.logs.each.context)) {
        r.outcome.failure = ManyLogsFailure::not_emptied;
        return false;
    }
    log_written(r.writes, r.logs.output);
    LogReplay log;
    start_log_replay(log, r.settings, listing_name(r.logs.names[i], r.logs.output_encoding));
    const bool going = replay_log(r.plan, i, r.id, log);
    next_log_written(log);
    const bool stops = !going || log.result.read_failed || log.result.write_failed;
    // A run that stops in a log leaves jobs of it with the workers, which
    // may still read its descriptor: it is closed once they are done.
    if (stops) end_engine();
    if (kind == JobKind::read) close_opened(r.plan, i);
    if (r.plan.current.log == i) r.plan.current = LogPlan{};
    r.outcome.result = log.result;
    r.logs.each.done(i, log.result, r.logs.each.context);
    return !stops;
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
    end_engine();
    close_all_opened(r.plan);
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
    const std::size_t segment = parallel_shape.segment_bytes != 0 ? parallel_shape.segment_bytes : SEGMENT_BYTES;
    return size < 2 * static_cast<long long>(segment);
}

bool worth_cutting(long long size) {
    const long long least =
        parallel_shape.segment_bytes != 0 ? 2 * static_cast<long long>(parallel_shape.segment_bytes) : LEAST_CUT_BYTES;
    return size >= least;
}

FilterResult filter_log_in_parallel(int input, int output, const FilterSettings& settings, std::string_view name,
                                    long long from) {
    if (!start_engine(settings)) return filter_log(input, output, settings, name);
    // Where the system starts no thread for it, the replay asks the set.
    engine.answering = false;
    for (Answerer& a : engine.answerers) {
        a.next.store(0);
        a.running = settings.each_message_once && engine.start_thread(a.thread, answer, &a);
        engine.answering = engine.answering || a.running;
    }
    ManyPlan m;
    m.logs = &NO_MORE_LOGS;
    start_log_plan(m.current, 0, input, host_regular_size(input), from);
    writer_open(output);
    LogReplay log;
    start_log_replay(log, settings, name);
    log.plan.answered = engine.answering;
    long long id = 0;
    replay_log(m, 0, id, log);
    end_engine();
    finish_log(log);
    return log.result;
}

ManyLogsOutcome filter_logs_in_parallel(const ManyLogs& logs, const FilterSettings& settings) {
    ManyRun r{logs, settings, {}, 0, {}, {}};
    if (!start_engine(settings)) {
        filter_logs_in_turn(logs, 0, settings, r.outcome);
        return r.outcome;
    }
    r.plan.logs = &logs;
    engine.output = host_file_id(logs.output);
    bool going = true;
    for (int i = 0; going && i < logs.count; ++i) {
        r.outcome.last = i;
        plan_logs(r.plan, r.id);
        HostError open_error = HostError::none;
        const JobKind kind = kind_of(r.id, open_error);
        switch (kind) {
        case JobKind::read:
        case JobKind::named: going = replay_many_log(r, i, kind); break;
        case JobKind::in_turn: going = pass_by(r) && filter_log_in_turn(logs, i, settings, r.outcome); break;
        case JobKind::at_limit: going = pass_by(r) && go_on_in_one_pass(r, i); break;
        case JobKind::unopened: going = pass_by(r) && end_at(r, ManyLogsFailure::open_failed, open_error); break;
        case JobKind::output: going = pass_by(r) && end_at(r, ManyLogsFailure::is_output, open_error); break;
        }
    }
    written_out(r.writes, r.outcome.result);
    end_engine();
    close_all_opened(r.plan);
    return r.outcome;
}
