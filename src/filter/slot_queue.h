// The ordered queue of the parallel path. The calling thread numbers the
// jobs from 0 and queues job k in slot k % SLOTS once that slot is free;
// workers take the jobs in that order and hand over what each makes, in one
// part or more; the calling thread waits for the parts in job order and
// releases each, the job's last freeing its slot. The queue knows nothing
// of what a job is: what a slot holds is the jobs' (log_jobs.h), kept at
// the same index.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "host/host.h"

// The most workers a run starts, whatever the processors: on the 15-core
// machine of bench/run, -d -u on a 1 GiB log took about two thirds of the
// time (0.45 to 0.8 in six runs) with 8 workers that it took with 15, and
// more than with 12 (the copies out of the page cache share the memory's
// bandwidth); and half as many slots halve the memory.
inline constexpr int MOST_WORKERS = 8;

// Three slots a worker: it reads the next job while its last waits to be
// replayed, and one more lets the others go on while a worker is held up
// (a busy machine): -d -u took about 0.8 of its time with two, and 24 slots
// of 258 KiB still keep a run under 8 MiB (bench/run).
inline constexpr int SLOTS = 3 * MOST_WORKERS;

// How long a waiting thread looks before it sleeps.
inline constexpr int SPINS = 200;

enum SlotState : int { FREE, QUEUED, TAKEN, HANDED };

// Two cache lines of its own: the workers store their slots' states while
// the calling thread looks at the one it waits for, and packed together
// they cost -v about 3.5% of its time (bench/run).
struct alignas(128) SlotHead {
    std::atomic<int> state{FREE};
    long long id = -1;   // the job's number
    bool final = false;  // the part handed over is the job's last
    std::condition_variable replayed;
};

struct SlotQueue {
    std::mutex lock;
    std::condition_variable work;    // a job to take, or the end
    std::condition_variable handed;  // a slot handed over
    // Changed under the lock; atomic so that a worker may look without it.
    std::atomic<long long> queued{0};  // job k is queued in slot k % SLOTS when k < queued
    std::atomic<long long> taken{0};    // jobs taken by workers
    long long waited = -1;              // the job the calling thread waits for
    std::atomic<int> spinning{0};       // workers looking for a job before they sleep
    // Read by every worker at each line it records: on a cache line apart from
    // the counters above, which change at every job (sharing one cost -b -h -m 3%).
    alignas(128) std::atomic<bool> stopping{false};  // no job will come, and none is replayed
    int most_workers = 0;
    int started = 0;
    HostStartThread start_thread = host_start_thread;
    void (*worker)(void*) = nullptr;
    // Called under the lock as a part is handed over: another reader of the
    // parts (-n's threads) may be waiting for it.
    void (*on_handed)(long long id) = nullptr;
    std::array<HostThread, MOST_WORKERS> threads;
    std::array<SlotHead, SLOTS> heads;
};
extern SlotQueue queue;

inline std::size_t slot_of(long long id) { return static_cast<std::size_t>(id % SLOTS); }

// Empties the queue and starts its first worker, which runs worker; false
// when no thread starts.
bool queue_start(int most_workers, HostStartThread start_thread, void (*worker)(void*),
                 void (*on_handed)(long long id));

// Queues job number `queued`, whose slot is free and holds it now,
// starting a worker for it while there are fewer than jobs.
void queue_push();

// Whether the next job's slot is free, when oldest is the oldest job whose
// slot is still in use.
inline bool queue_has_room(long long oldest) { return queue.queued < oldest + SLOTS; }

// A worker: the next job's number, once there is one; -1 once the run stops.
long long queue_take();

// A worker: hands over a part of the job in slot k and, unless it is the
// job's last, waits until it is released (or the run stops).
void queue_hand_over(std::size_t k, bool final);

inline bool queue_handed(std::size_t k) { return queue.heads[k].state.load(std::memory_order_acquire) == HANDED; }

// Waits until job id's next part is handed over.
void queue_wait_handed(long long id);

// The same, for at most `wait`; false when it is not handed over by then.
bool queue_wait_handed_for(long long id, std::chrono::milliseconds wait);

// Lets the worker go on with job id, or frees its slot after its last part.
void queue_release(long long id);

// Stops the run: no job is taken or released after this; every waiting
// worker wakes.
void queue_stop();

// Once stopped: waits for every worker to end.
void queue_join_workers();
