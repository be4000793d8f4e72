#include "control/streams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "control/file_messages.h"
#include "control/hints.h"
#include "control/run_settings.h"
#include "encoding/text_encoding.h"
#include "filter/parallel_filter.h"

static ExitStatus refuse(MessageId id, const char* name, FileReason why) {
    say_file_failure(id, name, why);
    return ExitStatus::file_failed;
}

namespace {
// The InFILEs of -o that the check found to be small regular files, a bit
// each for the first SMALL_KEPT of them (16 KiB). The run on several cores
// hands each straight to a worker, which opens, checks and reads it, so the
// thread that writes need not ask about it again (over 10,000 logs that took
// about a tenth of the run); a file changed since is found out by the
// worker's own look at what it opened.
constexpr int SMALL_KEPT = 128 * 1024;
std::array<std::atomic<std::uint64_t>, SMALL_KEPT / 64> small_inputs;

void keep_small(int index, const HostFileId& input) {
    if (index >= SMALL_KEPT || input.kind != HostFileId::Kind::regular || !read_by_one_worker(input.size)) return;
    small_inputs[static_cast<std::size_t>(index / 64)].fetch_or(std::uint64_t{1} << (index % 64),
                                                                std::memory_order_relaxed);
}

// How the check of InFILE number `index` went.
struct InputCheck {
    int index = 0;
    HostError why = HostError::none;
    bool is_output = false;
    bool failed() const { return why != HostError::none || is_output; }
};

// "-" is standard input, never a file of that name: it fails only when it
// was closed at start, and it is the output when both are one file.
InputCheck check_input(const FileNames& files, int index, const HostFileId& output, int standard_input) {
    InputCheck c;
    c.index = index;
    HostFileId input;
    const char* name = files.inputs[index];
    const bool standard = host_names_standard_stream(name);
    if (!standard) c.why = host_check_input(name, input);
    else if (host_stream_was_closed(standard_input)) c.why = HostError::other;
    else input = host_file_id(standard_input);
    c.is_output = c.why == HostError::none && host_same_id(input, output);
    // Standard input is read in its turn, whatever it is.
    if (!standard && !c.failed()) keep_small(index, input);
    return c;
}

// What the failures said so far: the output among the inputs is said once,
// where it first stands.
struct CheckReport {
    bool failed = false;
    bool output_said = false;
};

void say_check(const FileNames& files, const InputCheck& c, CheckReport& report) {
    if (!c.failed()) return;
    report.failed = true;
    if (c.why != HostError::none) {
        say_file_failure(MessageId::input_open_error, files.inputs[c.index], reason_of(c.why));
    } else if (!report.output_said) {
        say_file_failure(MessageId::output_open_error, files.output, FileReason::also_input);
        report.output_said = true;
    }
}

// Fewer InFILEs than this are checked in turn, in a few milliseconds. Over
// 10,000 logs the check takes about 16 ms in turn, a tenth of an -o run on
// one processor, and a quarter as long on 8 threads.
constexpr int CHECKED_ON_THREADS = 512;

// The failures a thread keeps in one round of the threaded check (48 KiB
// for 8 threads). With 64, 20,000 missing InFILEs took about 1.3 times as
// long on threads as in turn, the threads started anew for every round;
// with 512, about 0.75 times.
constexpr int FAILURES_KEPT = 512;

// One round of the check on several threads, from InFILE `from` on: thread
// t checks every n-th from from + t and keeps its failures, in order, until
// it has kept FAILURES_KEPT; it then lowers `limit` to just past its last
// one, and every thread stops at `limit`. So when the round ends every
// InFILE before `limit` has been checked, and the failures kept there are
// all there are, said in order; the next round starts at `limit`. A round
// says at least FAILURES_KEPT failures or ends the check, so any number of
// InFILEs and failures takes fixed room.
struct InputChecks {
    const FileNames* files;
    const HostFileId* output;
    int standard_input;
    int threads;
    int from;
    std::atomic<int> limit;
    std::array<std::array<InputCheck, FAILURES_KEPT>, MOST_WORKERS> failed;
    std::array<int, MOST_WORKERS> kept;
};

struct InputCheckShare {
    InputChecks* checks;
    int t;
};

void check_every_nth(void* share) {
    InputChecks& c = *static_cast<InputCheckShare*>(share)->checks;
    const int t = static_cast<InputCheckShare*>(share)->t;
    auto& kept = c.kept[static_cast<std::size_t>(t)];
    for (int i = c.from + t; i < c.limit.load(std::memory_order_relaxed); i += c.threads) {
        InputCheck one = check_input(*c.files, i, *c.output, c.standard_input);
        if (!one.failed()) continue;
        c.failed[static_cast<std::size_t>(t)][static_cast<std::size_t>(kept++)] = one;
        if (kept < FAILURES_KEPT) continue;
        int seen = c.limit.load();
        while (i + 1 < seen && !c.limit.compare_exchange_weak(seen, i + 1)) {
        }
        return;
    }
}

// Checks InFILEs from `from` on, says the failures before the round's limit
// in order, and answers that limit.
int check_round(InputChecks& checks, CheckReport& report) {
    const int threads = checks.threads;
    checks.limit = checks.files->input_count;
    checks.kept = {};
    std::array<InputCheckShare, MOST_WORKERS> shares;
    std::array<HostThread, MOST_WORKERS> started;
    std::array<bool, MOST_WORKERS> on_thread{};
    for (int t = 0; t < threads; ++t) shares[static_cast<std::size_t>(t)] = {&checks, t};
    for (int t = 1; t < threads; ++t) {
        const auto u = static_cast<std::size_t>(t);
        on_thread[u] = parallel_shape.start_thread(started[u], check_every_nth, &shares[u]);
    }
    // The shares of threads that did not start are checked here.
    for (int t = 0; t < threads; ++t)
        if (!on_thread[static_cast<std::size_t>(t)]) check_every_nth(&shares[static_cast<std::size_t>(t)]);
    for (int t = 1; t < threads; ++t)
        if (on_thread[static_cast<std::size_t>(t)]) host_join_thread(started[static_cast<std::size_t>(t)]);
    const int limit = checks.limit.load();
    // Each thread's failures are in order: merged by taking the least next.
    std::array<int, MOST_WORKERS> next{};
    for (;;) {
        const InputCheck* least = nullptr;
        int holder = 0;
        for (int t = 0; t < threads; ++t) {
            const auto u = static_cast<std::size_t>(t);
            if (next[u] == checks.kept[u]) continue;
            const InputCheck& c = checks.failed[u][static_cast<std::size_t>(next[u])];
            if (c.index < limit && (least == nullptr || c.index < least->index)) {
                least = &c;
                holder = t;
            }
        }
        if (least == nullptr) return limit;
        // The limit of open files, met with the other threads' descriptors
        // held, says nothing of the log: it is checked again here, alone.
        if (least->why == HostError::too_many_open)
            say_check(*checks.files, check_input(*checks.files, least->index, *checks.output, checks.standard_input),
                      report);
        else
            say_check(*checks.files, *least, report);
        ++next[static_cast<std::size_t>(holder)];
    }
}

InputChecks checks_on_threads;
}  // namespace

// After -o: every InFILE must be readable and none the output, before the
// output is opened; each that is not is said, in order. Each is opened
// again, and alone, when its turn comes, so any number of them can be named.
static ExitStatus check_inputs(const FileNames& files, const Streams& streams) {
    const int kept = files.input_count < SMALL_KEPT ? files.input_count : SMALL_KEPT;
    for (int w = 0; w < (kept + 63) / 64; ++w) small_inputs[static_cast<std::size_t>(w)].store(0);
    HostFileId output = files.output != nullptr ? host_file_id_of(files.output) : host_file_id(streams.output);
    const int threads = files.input_count >= CHECKED_ON_THREADS ? parallel_workers() : 1;
    CheckReport report;
    if (threads >= 2) {
        InputChecks& checks = checks_on_threads;
        checks.files = &files;
        checks.output = &output;
        checks.standard_input = streams.input;
        checks.threads = threads;
        for (checks.from = 0; checks.from < files.input_count;) checks.from = check_round(checks, report);
    } else {
        for (int i = 0; i < files.input_count; ++i) say_check(files, check_input(files, i, output, streams.input), report);
    }
    return report.failed ? ExitStatus::file_failed : ExitStatus::success;
}

namespace {
// A DOS text file holds a Ctrl-Z in its last 64 KiB (or anywhere, when
// smaller): the end mark its writer put, most likely an original log's.
constexpr std::size_t DOS_TAIL_BYTES = 64 * 1024;
std::array<char, DOS_TAIL_BYTES> output_tail;
}  // namespace

// The last act before filtering. Reading a file into itself would empty it
// (overwrite) or append to it forever; appending behind a DOS text file's
// end mark hides the messages from every reader, and overwriting one
// destroys what is most likely an original log. So both are refused with
// the file untouched, and so is an output whose tail cannot be read at all:
// it may be such a log. A named output is emptied (-w) only once it has
// passed and the first input is open (empty_output).
static ExitStatus open_output(const FileNames& files, Streams& streams) {
    bool overwrite = run_settings.output_mode == OutputMode::overwrite;
    const char* name = files.output;
    int fd = streams.output;
    if (name != nullptr) {
        HostError why;
        fd = host_open_output(name, !overwrite, why);
        if (fd < 0) return refuse(MessageId::output_open_error, name, reason_of(why));
    }
    // With -o and file arguments, standard input is never read.
    bool reads_input = !files.output_option || files.input_count == 0;
    bool refused = true;
    FileReason reason = FileReason::other;
    if (reads_input && host_same_file(streams.input, fd)) {
        reason = FileReason::also_input;
    } else {
        // A tail that no way reads may hide an end mark: fail closed.
        const long n = host_output_tail(fd, name, output_tail.data(), output_tail.size());
        const bool dos_text = n > 0 && std::memchr(output_tail.data(), CTRL_Z, static_cast<std::size_t>(n)) != nullptr;
        reason = dos_text ? FileReason::dos_text : FileReason::unchecked;
        refused = n < 0 || dos_text;
    }
    if (refused) {
        if (name != nullptr) host_close(fd);
        return refuse(MessageId::output_open_error, name, reason);
    }
    streams.output = fd;
    return ExitStatus::success;
}

ExitStatus open_streams(const FileNames& files, Streams& streams) {
    const int given_input = streams.input;
    // A standard stream that was closed at start holds the null device: read
    // or written, it would pass an empty log or a lost output for success.
    const bool reads_input = files.input_count == 0;
    if (reads_input && host_stream_was_closed(streams.input))
        return refuse(MessageId::input_open_error, nullptr, FileReason::other);
    if (files.output == nullptr && host_stream_was_closed(streams.output))
        return refuse(MessageId::output_open_error, nullptr, FileReason::other);
    ExitStatus status = ExitStatus::success;
    if (files.output_option) {
        status = check_inputs(files, streams);
    } else if (files.input_count > 0) {
        // Opening one named pipe to read and then to write would wait for
        // ever, so the names are compared before either is opened.
        if (files.output != nullptr && host_same_id(host_file_id_of(files.inputs[0]), host_file_id_of(files.output)))
            return refuse(MessageId::output_open_error, files.output, FileReason::also_input);
        HostError why;
        int fd = host_open_input(files.inputs[0], why);
        if (fd < 0) {
            const ExitStatus refused = refuse(MessageId::input_open_error, files.inputs[0], reason_of(why));
            say_wildcard_hint(files.inputs[0], why);
            return refused;
        }
        streams.input = fd;
    }
    if (status == ExitStatus::success) status = open_output(files, streams);
    if (status != ExitStatus::success && streams.input != given_input) {
        host_close(streams.input);
        streams.input = given_input;
    }
    return status;
}

ExitStatus empty_output(const FileNames& files, const Streams& streams) {
    if (files.output == nullptr || run_settings.output_mode != OutputMode::overwrite) return ExitStatus::success;
    HostError why = host_truncate(streams.output);
    return why == HostError::none ? ExitStatus::success : refuse(MessageId::output_open_error, files.output, reason_of(why));
}

bool input_known_small(int index) {
    return index < SMALL_KEPT && (small_inputs[static_cast<std::size_t>(index / 64)].load(std::memory_order_relaxed) >>
                                  (index % 64) & 1) != 0;
}
