#include "filter/slot_queue.h"

#include <thread>

SlotQueue queue;

// Starts one more worker. A system that starts no more threads leaves the
// run the workers it has.
static bool start_worker() {
    if (queue.start_thread(queue.threads[static_cast<std::size_t>(queue.started)], queue.worker, nullptr)) {
        ++queue.started;
        return true;
    }
    queue.most_workers = queue.started;
    return false;
}

bool queue_start(int most_workers, HostStartThread start_thread, void (*worker)(void*),
                 void (*on_handed)(long long id)) {
    queue.queued = queue.taken = 0;
    queue.waited = -1;
    queue.stopping = false;
    queue.start_thread = start_thread;
    queue.worker = worker;
    queue.on_handed = on_handed;
    queue.most_workers = most_workers;
    queue.started = 0;
    for (SlotHead& h : queue.heads) h.state = FREE;
    return start_worker();
}

void queue_push() {
    {
        std::lock_guard<std::mutex> l(queue.lock);
        queue.heads[slot_of(queue.queued)].state.store(QUEUED);
        ++queue.queued;
    }
    // A worker that is looking takes the job without being woken, which
    // costs the calling thread a system call.
    if (queue.spinning.load() == 0) queue.work.notify_one();
    if (queue.started < queue.most_workers && queue.started < queue.queued) start_worker();
}

long long queue_take() {
    std::unique_lock<std::mutex> l(queue.lock);
    // A job comes within microseconds while the log lasts: a worker looks
    // for it a while before it sleeps, without the lock, which the calling
    // thread needs.
    if (queue.taken == queue.queued && !queue.stopping) {
        ++queue.spinning;
        l.unlock();
        auto none = [] {
            return queue.taken.load(std::memory_order_relaxed) == queue.queued.load(std::memory_order_relaxed) &&
                   !queue.stopping.load(std::memory_order_relaxed);
        };
        for (int spin = 0; spin < SPINS && none(); ++spin) std::this_thread::yield();
        l.lock();
        // Under the lock, before the wait looks at the jobs: a job queued
        // after this wakes the worker (queue_push).
        --queue.spinning;
    }
    queue.work.wait(l, [] { return queue.taken < queue.queued || queue.stopping.load(); });
    if (queue.stopping.load() || queue.taken == queue.queued) return -1;
    SlotHead& h = queue.heads[slot_of(queue.taken)];
    h.id = queue.taken++;
    h.state.store(TAKEN);
    return h.id;
}

void queue_hand_over(std::size_t k, bool final) {
    SlotHead& h = queue.heads[k];
    std::unique_lock<std::mutex> l(queue.lock);
    h.final = final;
    h.state.store(HANDED, std::memory_order_release);
    if (queue.waited == h.id) queue.handed.notify_one();
    if (queue.on_handed != nullptr) queue.on_handed(h.id);
    if (final) return;
    h.replayed.wait(l, [&] { return h.state.load() != HANDED || queue.stopping.load(); });
}

void queue_wait_handed(long long id) {
    const std::size_t k = slot_of(id);
    // A job takes tens of microseconds: waiting a little costs less than
    // sleeping and being woken.
    for (int spin = 0; spin < SPINS && !queue_handed(k); ++spin) std::this_thread::yield();
    if (!queue_handed(k)) {
        std::unique_lock<std::mutex> l(queue.lock);
        queue.waited = id;
        queue.handed.wait(l, [&] { return queue_handed(k); });
        queue.waited = -1;
    }
}

bool queue_wait_handed_for(long long id, std::chrono::milliseconds wait) {
    const std::size_t k = slot_of(id);
    for (int spin = 0; spin < SPINS && !queue_handed(k); ++spin) std::this_thread::yield();
    if (queue_handed(k)) return true;
    std::unique_lock<std::mutex> l(queue.lock);
    queue.waited = id;
    const bool handed = queue.handed.wait_for(l, wait, [&] { return queue_handed(k); });
    queue.waited = -1;
    return handed;
}

void queue_release(long long id) {
    SlotHead& h = queue.heads[slot_of(id)];
    // Once the state is stored the worker may go on and hand over again:
    // final is read before.
    const bool final = h.final;
    {
        std::lock_guard<std::mutex> l(queue.lock);
        h.state.store(final ? FREE : TAKEN);
    }
    if (!final) h.replayed.notify_one();
}

void queue_stop() {
    {
        std::lock_guard<std::mutex> l(queue.lock);
        queue.stopping = true;
    }
    queue.work.notify_all();
    for (SlotHead& h : queue.heads) h.replayed.notify_all();
}

void queue_join_workers() {
    for (int w = 0; w < queue.started; ++w) host_join_thread(queue.threads[static_cast<std::size_t>(w)]);
    queue.started = 0;
}
