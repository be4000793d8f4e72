#include "filter/replay.h"

#include <thread>

#include "textio/writer.h"

// Looks at an identity's answer before asking the set for it: some tens of
// microseconds.
static constexpr int ANSWER_SPINS = 20000;

namespace {
// -n: who asks one half of the set. Whoever asks holds lock, and next says
// whose part is next.
struct Answerer {
    bool running = false;  // a thread of its own asks
    std::mutex lock;
    std::atomic<long long> next{0};  // the job whose handed part is asked next; -1: none
    long long waited = -1;           // the job the thread waits for (under the queue's lock)
    std::condition_variable work;
    HostThread thread;
};

// -n on one large log: a thread for each half of the set asks it, part by
// part in job order, ahead of the replay, which then only reads the
// answers; or the replay asks it, for a part that thread has not come to.
std::array<Answerer, SEEN_HALVES> answerers;

// The jobs whose last parts the writer may still point into
// (writer_gather), the latest last.
std::array<long long, 8> gathered_jobs{};
long long gathered_count = 0;
}  // namespace

void wake_answerers(long long id) {
    // A set's thread also wakes when the replay has asked past its job.
    for (Answerer& a : answerers)
        if (a.waited >= 0 && (a.waited == id || a.waited != a.next.load(std::memory_order_relaxed)))
            a.work.notify_one();
}

// The oldest job whose slot is in use: the one replayed next, or one whose
// last part the writer still points into.
static long long oldest_in_use(long long consumed) {
    const int kept = writer_kept_parts();
    return kept > 0 ? gathered_jobs[static_cast<std::size_t>((gathered_count - kept) % gathered_jobs.size())]
                    : consumed;
}

// Asks that half of the set for its identities of the part handed in s,
// job id's, its next, with its answerer's lock held.
static void answer_part(Slot& s, long long id, std::size_t half) {
    Answerer& a = answerers[half];
    const bool going = answer_identities(s.steps.data() + s.steps_from, s.steps_size - s.steps_from, half);
    const bool final = queue.heads[slot_of(id)].final;
    const bool ends = final && s.end.ends_input;
    s.answered[half].store(true, std::memory_order_release);
    if (!going || ends)
        a.next.store(-1, std::memory_order_relaxed);
    else if (final)
        a.next.store(id + 1, std::memory_order_relaxed);
}

// The part being replayed, for answer_now.
namespace {
struct ReplayedPart {
    Slot* slot;
    long long id;
};
}  // namespace

// -n: the replay has come to an identity that its half's thread has not
// answered yet. While that thread is at this part it answers within
// microseconds; else (it is asleep or, on a loaded machine, not running at
// all, which would hold the replay up far longer) the part's half is asked
// here.
static void answer_now(const Step& step, std::size_t half, void* context) {
    Answerer& a = answerers[half];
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
static void answer(void* context) {
    Answerer& a = *static_cast<Answerer*>(context);
    const auto half = static_cast<std::size_t>(&a - answerers.data());
    for (;;) {
        const long long id = a.next.load(std::memory_order_acquire);
        if (id < 0) return;
        Slot& s = slots[slot_of(id)];
        // While id is next, a part handed in its slot and not answered is
        // id's: a later job takes the slot only once id is answered. Not
        // answered is looked at first: a part the replay answered may be
        // released, and the next handed, between the two looks.
        auto unanswered = [&] {
            return !s.answered[half].load(std::memory_order_acquire) && queue_handed(slot_of(id));
        };
        auto due = [&] { return a.next.load(std::memory_order_acquire) != id || unanswered(); };
        // As the replay waits: a little while awake first.
        for (int spin = 0; spin < SPINS && !due(); ++spin) std::this_thread::yield();
        if (!due()) {
            std::unique_lock<std::mutex> l(queue.lock);
            a.waited = id;
            a.work.wait(l, [&] { return queue.stopping.load() || due(); });
            a.waited = -1;
        }
        if (queue.stopping.load()) return;
        std::lock_guard<std::mutex> l(a.lock);
        // The replay may have asked for it meanwhile.
        if (a.next.load(std::memory_order_relaxed) == id && unanswered()) answer_part(s, id, half);
    }
}

// Replays every part of job id (or, without replay, only waits for them).
// False when the run must stop: a write failed, -c met one sender too many,
// or -n's set found no room. Its bench/run rows: every workload on a large
// file or under -o, the rows on two processors and the scaling table.
static bool replay_job(long long id, StepReplay* replay, StretchEnd& end) {
    Slot& s = slots[slot_of(id)];
    for (;;) {
        queue_wait_handed(id);
        bool going = true;
        if (replay != nullptr) {
            ReplayedPart part{&s, id};
            replay->answer_now = answer_now;
            replay->part = &part;
            if (job_reading.to_utf8) {
                replay->utf8 = utf8_of(s).forms.data() + s.steps_from;
                replay->utf8_bytes = utf8_of(s).bytes.data();
            }
            going = replay_steps(s.steps.data() + s.steps_from, s.steps_size - s.steps_from, *replay);
            replay->part = nullptr;
            // A part with no identity of a half is answered all the same
            // before it is released: the half's thread then goes on from the
            // next part, not from a later job that takes the slot.
            for (std::size_t half = 0; going && half < SEEN_HALVES; ++half) {
                Answerer& a = answerers[half];
                if (!a.running || s.answered[half].load(std::memory_order_acquire)) continue;
                std::lock_guard<std::mutex> l(a.lock);
                if (!s.answered[half].load(std::memory_order_relaxed)) answer_part(s, id, half);
            }
            // A worker reads on into the slot after a part that is not its
            // job's last: the writer takes out of it what it still points
            // at. A last part's bytes stay until the slot is planned again,
            // which waits for the writer to let go of them.
            if (queue.heads[slot_of(id)].final) {
                writer_gather();
                gathered_jobs[static_cast<std::size_t>(gathered_count++ % gathered_jobs.size())] = id;
            } else {
                writer_settle();
            }
        }
        const bool final = queue.heads[slot_of(id)].final;
        if (final) end = s.end;
        queue_release(id);
        if (!going) return false;
        if (final) return true;
    }
}

// Takes one job of a log. False when the run must stop.
static bool replay_log_job(long long id, LogReplay& log) {
    StretchEnd end;
    bool going = replay_job(id, log.ended ? nullptr : &log.steps, end);
    if (!going) {
        log.result.senders_overflowed = log.steps.senders_overflowed;
        log.result.out_of_memory = log.steps.out_of_memory;
        return false;
    }
    if (log.ended) return true;
    if (end.display != Display::as_before) log.steps.shown = end.display == Display::on;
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

void flush_log(LogReplay& log) {
    log.result.write_failed = !writer_flush();
    log.result.write_error = writer_error();
}

void log_written(ManyWrites& w, int output) {
    if (!w.open) writer_open(output);
    w.open = true;
}

void next_log_written(LogReplay& log) {
    writer_next_stream();
    log.result.write_failed = writer_failed();
    log.result.write_error = writer_error();
}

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

void wait_log_handed(long long id) {
    if (queue_wait_handed_for(id, SEND_AFTER)) return;
    if (writer_holds_bytes()) writer_send();
    queue_wait_handed(id);
}

void plan_ahead(Planner& m, long long id) { plan_jobs(m, oldest_in_use(id)); }

bool replay_log(Planner& m, int log, long long& id, LogReplay& replay) {
    for (;;) {
        plan_ahead(m, id);
        // Once the log has ended, it has no job beyond those planned.
        if (id == queue.queued) return true;
        const Job next = slots[slot_of(id)].job;
        if (next.log != log) return true;
        const bool was_ended = replay.ended;
        if (!replay_log_job(id++, replay)) return false;
        if (next.last) return true;
        if (replay.ended && !was_ended) {
            if (m.current.log == log) m.current.next = m.current.jobs;
            drop_planned(id, log);
        }
    }
}

void start_log_replay(LogReplay& log, const FilterSettings& settings, std::string_view name) {
    log.steps.shown = settings.initial_display;
    log.steps.each_once = settings.each_message_once;
    log.steps.name = name;
}

void skip_job(long long id) {
    StretchEnd none;
    replay_job(id, nullptr, none);
}

bool start_answerers(const FilterSettings& settings) {
    // Where the system starts no thread for it, the replay asks the set.
    bool answering = false;
    for (Answerer& a : answerers) {
        a.next.store(0);
        a.running = settings.each_message_once && queue.start_thread(a.thread, answer, &a);
        answering = answering || a.running;
    }
    return answering;
}

void stop_answerers() {
    for (Answerer& a : answerers) {
        if (!a.running) continue;
        a.work.notify_all();
        host_join_thread(a.thread);
        a.running = false;
    }
}
