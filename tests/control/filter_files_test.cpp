// Many logs in one run (-o), against the model: each generated log is
// filtered as a log of its own, and the output is what the model gives for
// each, one after another, and with -8 each converted code by code; under
// -l each header after its log's name, under -c one count after them all,
// under -n each message once in the whole run.
#include "control/filter_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "control/run_settings.h"
#include "control/streams.h"
#include "filter/criteria.h"
#include "filter/parallel_filter.h"
#include "support/cp932_reference.h"
#include "support/descriptors.h"
#include "support/files.h"
#include "support/log_maker.h"
#include "support/loop_model.h"
#include "support/model_criteria.h"

namespace {

TEST(FilterFiles, ManyLogsAgreeWithTheModel) {
    const std::string dir = scratch_dir();
    const std::string out = dir + "/out";
    LogMaker maker(20261221);
    for (int run = 0; run < 300; ++run) {
        // The switches and criteria of the first log hold for all.
        const ModelCase first = maker.make();
        std::vector<std::string> logs = {first.log()};
        // Under -n every other log is the one before it read again.
        const bool once = first.settings.switches.each_message_once;
        for (int k = run % 4; k > 0; --k) logs.push_back(once && logs.size() % 2 == 1 ? logs.back() : maker.make().log());

        // Every third run in UTF-8, each log's output a stream of its own.
        const bool utf8 = run % 3 == 2;
        std::vector<std::string> names;
        std::string expected;
        std::vector<ModelSender> senders;
        ModelSeen seen;  // one set for the run
        auto encoded = [&](const std::string& cp932) { return utf8 ? reference_stream_utf8(cp932) : cp932; };
        for (std::size_t k = 0; k < logs.size(); ++k) {
            names.push_back(dir + "/in" + std::to_string(k));
            write_file(names.back(), logs[k]);
            ModelResult m = model_filter(logs[k], first.settings, seen);
            senders.insert(senders.end(), m.senders.begin(), m.senders.end());
            if (!first.settings.switches.list_headers) {
                expected += encoded(m.out);
                continue;
            }
            // -l: each header after its log's name.
            for (std::size_t at = 0; at < m.out.size();) {
                std::size_t end = m.out.find('\n', at) + 1;
                expected += names.back() + ":" + encoded(m.out.substr(at, end - at));
                at = end;
            }
        }
        // -c: one count for all the logs, after them.
        if (first.settings.switches.count_senders) expected += encoded(model_counts(senders));
        std::vector<char*> inputs;
        for (auto& name : names) inputs.push_back(name.data());

        set_defaults();
        run_settings.filter = first.settings.switches;
        run_settings.output_mode = OutputMode::overwrite;
        run_settings.utf8 = utf8;
        testing::internal::CaptureStderr();  // malformed IDs are said there
        ASSERT_TRUE(add_model_criteria(first.settings));
        (void)testing::internal::GetCapturedStderr();

        FileNames files;
        files.output_option = true;
        files.inputs = inputs.data();
        files.input_count = static_cast<int>(inputs.size());
        files.output = out.c_str();
        // Standard input is never read here; the run closes what it is given.
        Streams streams{open_to_read(dir + "/in0"), HOST_STDOUT};
        ASSERT_EQ(open_streams(files, streams), ExitStatus::success) << "run " << run;
        // Every other run in one pass, the others on several cores, the logs
        // cut into segments.
        parallel_shape = run % 2 == 0 ? ParallelShape{0, 1, host_read_at}
                                      : ParallelShape{first.segment, first.workers, host_read_at};
        const ExitStatus status = filter_files(files, streams);
        parallel_shape = ParallelShape{};
        ASSERT_EQ(status, ExitStatus::success) << "run " << run;
        ASSERT_TRUE(read_file(out) == expected) << "run " << run << " of " << logs.size() << " logs:\n"
                                                << escaped(read_file(out)) << "\nmodel:\n" << escaped(expected);
    }
    set_defaults();
}

// -n -t -b -o, one log given three times: the copies after the first are
// repeats, which give no title block, so the prompt after the header turns
// the display on and is written with what follows, on several cores as in
// one pass.
TEST(FilterFiles, ARepeatedTitleBlockOnSeveralCores) {
    const std::string dir = scratch_dir();
    const std::string header = "00001/00002 ABC01234  piyoko           a\r\n";
    const std::string prompt = "- FSIG012 MES(10):\r\n";
    std::vector<std::string> names(3, dir + "/in");
    write_file(names[0], header + prompt + "after\r\n");
    std::vector<char*> inputs;
    for (auto& name : names) inputs.push_back(name.data());
    const std::string out = dir + "/out";
    const std::string expected = header + prompt + "\r\n\r\n\r\n" + prompt + "after\r\n" + prompt + "after\r\n";
    for (int workers : {1, 3}) {
        set_defaults();
        run_settings.output_mode = OutputMode::overwrite;
        run_settings.filter.each_message_once = true;
        run_settings.filter.titles_always = true;
        run_settings.filter.prompt_tracking = true;
        FileNames files;
        files.output_option = true;
        files.inputs = inputs.data();
        files.input_count = 3;
        files.output = out.c_str();
        Streams streams{open_to_read(names[0]), HOST_STDOUT};
        ASSERT_EQ(open_streams(files, streams), ExitStatus::success);
        parallel_shape = ParallelShape{0, workers, host_read_at};
        const ExitStatus status = filter_files(files, streams);
        parallel_shape = ParallelShape{};
        EXPECT_EQ(status, ExitStatus::success) << workers << " workers";
        EXPECT_TRUE(read_file(out) == expected) << workers << " workers:\n" << escaped(read_file(out));
    }
    set_defaults();
}

// -o over thousands of logs on several cores, one of them failing to read:
// the logs before it are written whole, then its message and status 3.
TEST(FilterFiles, OneOfManyLogsFailsToRead) {
    const std::string dir = scratch_dir();
    constexpr int LOGS = 3000, FAILING = 1700;
    std::vector<std::string> names;
    std::string before;
    for (int k = 0; k < LOGS; ++k) {
        names.push_back(dir + "/in" + std::to_string(k));
        const std::string log = std::string(static_cast<std::size_t>(k % 5), 'a') + "\nlog " + std::to_string(k) + "\r\n";
        write_file(names.back(), log);
        if (k < FAILING) before += log;
    }
    std::vector<char*> inputs;
    for (auto& name : names) inputs.push_back(name.data());
    set_defaults();
    run_settings.output_mode = OutputMode::overwrite;
    run_settings.output_option = true;
    FileNames files;
    files.output_option = true;
    files.inputs = inputs.data();
    files.input_count = LOGS;
    const std::string out = dir + "/out";
    files.output = out.c_str();
    Streams streams{open_to_read(names[0]), HOST_STDOUT};
    ASSERT_EQ(open_streams(files, streams), ExitStatus::success);
    // Reads of the failing log fail: it is the one that is empty.
    parallel_shape = ParallelShape{0, 4, [](int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
                                       if (host_regular_size(fd) == 0) {
                                           why = HostError::other;
                                           return -1L;
                                       }
                                       return host_read_at(fd, buffer, size, offset, why);
                                   }};
    write_file(names[FAILING], "");
    testing::internal::CaptureStderr();
    const ExitStatus status = filter_files(files, streams);
    const std::string err = testing::internal::GetCapturedStderr();
    parallel_shape = ParallelShape{};
    set_defaults();
    EXPECT_EQ(status, ExitStatus::file_failed);
    EXPECT_NE(err.find(names[FAILING]), std::string::npos) << err;
    EXPECT_TRUE(read_file(out) == before) << read_file(out).size() << " bytes, not " << before.size();
}

// -v over the inputs into out, as a run makes it (-o when many): its status
// and what it said. limit, when given, is called with true once the run's
// input is open and with false once the run ends: a limit of the run's own.
std::pair<ExitStatus, std::string> run_every_line(char* const* inputs, int count, bool many, const std::string& out,
                                                  const std::function<void(bool)>& limit = {}) {
    set_defaults();
    run_settings.output_mode = OutputMode::overwrite;
    run_settings.output_option = many;
    run_settings.filter.invert = true;  // -v: every line
    FileNames files;
    files.output_option = many;
    files.inputs = inputs;
    files.input_count = count;
    files.output = out.c_str();
    write_file(out, "");
    // Under -o standard input is never read; the run closes what it is given.
    Streams streams{many ? open_to_read(files.inputs[0]) : HOST_STDIN, HOST_STDOUT};
    testing::internal::CaptureStderr();
    if (limit) limit(true);
    ExitStatus status = open_streams(files, streams);
    if (status == ExitStatus::success)
        status = filter_files(files, streams);
    else if (many)
        close_fd(streams.input);
    if (limit) limit(false);
    const std::string err = testing::internal::GetCapturedStderr();
    set_defaults();
    return std::make_pair(status, err);
}

// Where the system starts fewer threads than a run would have, or none (a
// process limit), the run goes on with those it has, or in one pass: the
// same output and status, over many logs (checked on threads before the
// output is opened) and over one log cut into segments.
std::atomic<int> threads_left{0};
bool start_while_any_left(HostThread& thread, void (*body)(void*), void* context) {
    return threads_left.fetch_sub(1) > 0 && host_start_thread(thread, body, context);
}

TEST(FilterFiles, ThreadsTheSystemWillNotStart) {
    const std::string dir = scratch_dir();
    constexpr int LOGS = 600, EARLIER = 98, MISSING = 555;
    std::vector<std::string> names;
    std::string all;
    for (int k = 0; k < LOGS; ++k) {
        names.push_back(dir + "/in" + std::to_string(k));
        std::string log = "log " + std::to_string(k) + "\r\n";
        // A long one in the middle, cut into segments.
        if (k == 300)
            for (int line = 0; line < 2000; ++line) log += std::string(static_cast<std::size_t>(line % 90), 'b') + "\n";
        write_file(names.back(), log);
        all += log;
    }
    std::vector<char*> inputs;
    for (auto& name : names) inputs.push_back(name.data());
    const std::string out = dir + "/out";
    auto run = [&](int inputs_given, bool many) {
        return run_every_line(inputs.data() + (many ? 0 : 300), inputs_given, many, out);
    };
    for (int left : {0, 1, 2, 5}) {
        parallel_shape = ParallelShape{512, 6, host_read_at, start_while_any_left};
        threads_left = left;
        auto [status, err] = run(LOGS, true);
        EXPECT_EQ(status, ExitStatus::success) << left << " threads: " << err;
        EXPECT_TRUE(read_file(out) == all) << left << " threads";
        threads_left = left;
        std::tie(status, err) = run(1, false);
        EXPECT_EQ(status, ExitStatus::success) << left << " threads: " << err;
        EXPECT_TRUE(read_file(out) == read_file(names[300])) << left << " threads";
        // Every InFILE that cannot be read is said, in order, and nothing is written.
        std::filesystem::remove(names[MISSING]);
        std::filesystem::remove(names[EARLIER]);
        threads_left = left;
        std::tie(status, err) = run(LOGS, true);
        EXPECT_EQ(status, ExitStatus::file_failed) << left << " threads";
        const std::size_t earlier = err.find(names[EARLIER]);
        EXPECT_NE(earlier, std::string::npos) << left << " threads: " << escaped(err);
        EXPECT_NE(err.find(names[MISSING], earlier), std::string::npos) << left << " threads: " << escaped(err);
        EXPECT_EQ(read_file(out), "") << left << " threads";
        write_file(names[MISSING], "log " + std::to_string(MISSING) + "\r\n");
        write_file(names[EARLIER], "log " + std::to_string(EARLIER) + "\r\n");
    }
    parallel_shape = ParallelShape{};
    set_defaults();
}

// Many small logs go out in few writes, but what the logs before one that is
// slow to read (a busy disk, a network) wrote is not held back for it: it is
// in the output while that log is still being read, whether the slow log is
// read whole or cut into segments (slow past its first ones, which write
// less than the writer would write on its own).
std::string slow_out;
std::string slow_before;
long long slow_size = 0;  // the slow log's size, and where its slow reads start
long long slow_from = 0;
std::atomic<bool> slow_saw_before{false};
std::atomic<bool> slow_gave_up{false};
long slow_read(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    // The log before the slow one takes a while, so that the slow one's
    // first reads are done when its turn comes.
    if (host_regular_size(fd) == 3333 && offset == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The slow reads wait for the output, up to 5 s in all.
    if (host_regular_size(fd) == slow_size && offset >= slow_from) {
        for (int wait = 0; wait < 500 && !slow_saw_before && !slow_gave_up; ++wait) {
            slow_saw_before = read_file(slow_out).starts_with(slow_before);
            if (!slow_saw_before) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        slow_gave_up = true;
    }
    return host_read_at(fd, buffer, size, offset, why);
}

TEST(FilterFiles, OutputBeforeASlowLogIsNotHeldBack) {
    struct Case {
        long long size, from;
        std::size_t segment_bytes;
    };
    for (const Case c : {Case{7777, 0, 0}, Case{40000, 1024, 512}}) {
        const std::string dir = scratch_dir();
        constexpr int LOGS = 60, SLOW = 40;
        std::vector<std::string> names;
        std::string all;
        for (int k = 0; k < LOGS; ++k) {
            names.push_back(dir + "/in" + std::to_string(k));
            std::string log = "log " + std::to_string(k) + "\r\n";
            if (k == SLOW) {
                log.resize(static_cast<std::size_t>(c.size), 'a');
                for (std::size_t at = 49; at < log.size(); at += 50) log[at] = '\n';
            }
            if (k == SLOW - 1) log.resize(3333, 'b');
            write_file(names.back(), log);
            if (k == SLOW) slow_before = all;
            all += log;
        }
        std::vector<char*> inputs;
        for (auto& name : names) inputs.push_back(name.data());
        slow_out = dir + "/out";
        slow_size = c.size;
        slow_from = c.from;
        slow_saw_before = false;
        slow_gave_up = false;
        parallel_shape = ParallelShape{c.segment_bytes, 4, slow_read};
        auto [status, err] = run_every_line(inputs.data(), LOGS, true, slow_out);
        parallel_shape = ParallelShape{};
        EXPECT_EQ(status, ExitStatus::success) << err;
        EXPECT_TRUE(slow_saw_before) << "the logs before the slow one of " << c.size
                                     << " bytes were not written while it was read";
        EXPECT_TRUE(read_file(slow_out) == all) << c.size;
    }
}

#ifndef _WIN32
// A log replaced by a named pipe after the InFILEs were checked is read in
// its turn, as one pass reads it, not opened ahead by a worker that would
// wait there for a writer and then fail to read it by position.
std::string replaced_name;
std::atomic<bool> replaced{false};
long replacing_read(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    if (host_regular_size(fd) == 5555 && !replaced.exchange(true)) {
        std::filesystem::remove(replaced_name);
        mkfifo(replaced_name.c_str(), 0600);
    }
    return host_read_at(fd, buffer, size, offset, why);
}
#endif

TEST(FilterFiles, ALogReplacedByANamedPipeIsReadInItsTurn) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipes in the file system";
#else
    const std::string dir = scratch_dir();
    constexpr int LOGS = 80, REPLACED = 50;
    std::vector<std::string> names;
    std::string before, all;
    const std::string piped = "log through the pipe\r\n";
    for (int k = 0; k < LOGS; ++k) {
        names.push_back(dir + "/in" + std::to_string(k));
        std::string log = "log " + std::to_string(k) + "\r\n";
        if (k == 5) log.resize(5555, 'a');
        write_file(names.back(), log);
        if (k == REPLACED) before = all;
        all += k == REPLACED ? piped : log;
    }
    replaced_name = names[REPLACED];
    replaced = false;
    std::vector<char*> inputs;
    for (auto& name : names) inputs.push_back(name.data());
    const std::string out = dir + "/out";
    // Writes into the pipe once the logs before it are out, and a while after.
    std::thread feeder([&] {
        sigset_t pipe_signal;
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
        for (int wait = 0; wait < 500 && !read_file(out).starts_with(before); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int fd = -1;
        for (int wait = 0; wait < 500 && fd < 0; ++wait) {
            fd = open(replaced_name.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        EXPECT_EQ(write(fd, piped.data(), piped.size()), static_cast<long>(piped.size()));
        close(fd);
    });
    parallel_shape = ParallelShape{0, 4, replacing_read};
    auto [status, err] = run_every_line(inputs.data(), LOGS, true, out);
    parallel_shape = ParallelShape{};
    feeder.join();
    EXPECT_EQ(status, ExitStatus::success) << err;
    EXPECT_TRUE(read_file(out) == all);
#endif
}

// Short of descriptors where the system starts fewer threads than asked:
// at one descriptor more than one pass needs, -o over many small logs and
// two large ones (cut into segments, opened ahead) succeeds with the
// one-pass bytes, whatever number of workers started.
TEST(FilterFiles, DescriptorLimitWithThreadsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of this kind";
#else
    const std::string dir = scratch_dir();
    std::vector<std::string> names;
    std::string all;
    for (int k = 0; k < 104; ++k) {
        names.push_back(dir + "/in" + std::to_string(k));
        std::string log = "log " + std::to_string(k) + "\r\n";
        if (k == 40 || k == 41)
            for (int line = 0; line < 4000; ++line) log += std::string(static_cast<std::size_t>(line % 90), 'b') + "\n";
        write_file(names.back(), log);
        all += log;
    }
    std::vector<char*> inputs;
    for (auto& name : names) inputs.push_back(name.data());
    const std::string out = dir + "/out";
    rlimit given{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &given), 0);
    auto run = [&](rlim_t most, const ParallelShape& shape) {
        parallel_shape = shape;
        auto ran = run_every_line(inputs.data(), static_cast<int>(inputs.size()), true, out, [&](bool on) {
            rlimit tight = given;
            tight.rlim_cur = most;
            setrlimit(RLIMIT_NOFILE, on ? &tight : &given);
        });
        parallel_shape = ParallelShape{};
        return ran;
    };
    rlim_t least = 0;
    for (rlim_t most = 4; most < 64 && least == 0; ++most)
        if (run(most, ParallelShape{0, 1, host_read_at}).first == ExitStatus::success) least = most;
    ASSERT_NE(least, 0u);
    ASSERT_TRUE(read_file(out) == all);
    for (int left : {1, 2, 3, 5}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            threads_left = left;
            auto [status, err] = run(least + 1, ParallelShape{512, 6, host_read_at, start_while_any_left});
            EXPECT_EQ(status, ExitStatus::success) << left << " threads: " << err;
            EXPECT_TRUE(read_file(out) == all) << left << " threads";
        }
    }
#endif
}

}  // namespace
