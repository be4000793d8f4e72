// Inputs a terminal capture can really hold and the ends a pipeline can
// really meet: a line of hundreds of megabytes, logs of nothing but zero
// bytes or CR bytes, every byte value, "| head -c 1", an extract file
// appended to run after run, closed or non-blocking standard streams, a
// file-size limit and a named pipe on both sides.
#include <gtest/gtest.h>

#include <filesystem>

#include <random>

#include <algorithm>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include "e2e/e2e.h"

namespace {

using namespace std::string_literals;

// FNV-1a, to compare streams too large to keep.
struct Digest {
    std::uint64_t hash = 1469598103934665603ull;
    std::uint64_t bytes = 0;
    void add(const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) hash = (hash ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
        bytes += n;
    }
    bool operator==(const Digest&) const = default;
};

// 300 MB without a line end, streamed in and out: a selected header and then
// 1023-byte pieces of body, every one of which must come out.
TEST(Faults, LineOfThreeHundredMegabytes) {
#ifdef _WIN32
    GTEST_SKIP() << "streams through fork and pipes of the POSIX runner";
#else
    const std::uint64_t total = 300'000'000;
    const std::string header = "00012/00345 ABC01234  piyoko           huge line ";
    Digest in, out;
    std::uint64_t fed = 0;
    // The body repeats every 23 bytes, so it is copied from a longer run.
    std::string body;
    while (body.size() < (2u << 20)) body += static_cast<char>('a' + body.size() % 23);
    auto source = [&](char* buffer, std::size_t size) -> std::size_t {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(std::min(size, body.size() / 2), total - fed));
        std::memcpy(buffer, body.data() + fed % 23, n);
        if (fed == 0) header.copy(buffer, header.size());
        in.add(buffer, n);
        fed += n;
        return n;
    };
    RunResult r = run_kestorin_streaming({"-d", "-i", "ABC01234"}, source,
                                         [&](const char* p, std::size_t n) { out.add(p, n); });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(in.bytes, total);
    EXPECT_EQ(out.bytes, total);
    EXPECT_TRUE(out == in) << "the output is not the input";
#endif
}

std::string bytes_from(int first, int last) {
    std::string s;
    for (int b = first; first <= last ? b <= last : b >= last; b += first <= last ? 1 : -1) s += static_cast<char>(b);
    return s;
}

TEST(Faults, OddLogs) {
    const std::string every_but_ends = bytes_from(1, 0x19) + bytes_from(0x1B, 0xFF);
    const std::vector<BytesCase> cases = {
        {"only zero bytes", {"-v"}, std::string(5000, '\0'), ""},
        {"only zero bytes, as text before a header", {}, std::string(5000, '\0'), ""},
        {"only zero bytes and line ends", {"-v"}, "\0\n\0\r\n\0\0\n"s, ""},
        // 00 ends the first line (up to the LF at 0A) at once; 1A ends the log.
        {"every byte value, rising", {"-v"}, bytes_from(0, 0xFF), bytes_from(0x0B, 0x19)},
        // FF to 0B and the LF are one line, which the Ctrl-Z at 1A ends.
        {"every byte value, falling", {"-v"}, bytes_from(0xFF, 0), bytes_from(0xFF, 0x1B)},
        {"every byte but zero and Ctrl-Z", {"-v"}, every_but_ends, every_but_ends},
        {"every byte but zero and Ctrl-Z, all layouts on", {"-h", "-m", "-b"}, every_but_ends, every_but_ends},
        {"every byte but zero and Ctrl-Z, -d", {"-d", "-t", "-h", "-m"}, every_but_ends, ""},
        {"only CR bytes", {}, std::string(3000, '\r'), std::string(3000, '\r')},
        {"only CR bytes and a last LF", {"-v"}, std::string(3000, '\r') + "\n", std::string(3000, '\r') + "\n"},
        {"only CR bytes, -d", {"-d", "-b"}, std::string(3000, '\r'), ""},
    };
    expect_outputs(cases, Feed::piped_and_named);
}

// An extract kept for years is added to run after run: nothing is lost and
// every extract follows the one before.
TEST(Faults, AppendingRunAfterRun) {
    const TinyLog log;
    const std::string old = dos("前からある抜き出し\n");
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "to an existing extract" : "to a new extract");
        std::string dir = scratch_dir();
        write_file(dir + "/in.log", log.all());
        if (existing) write_file(dir + "/out.log", old);
        RunResult first = run_kestorin({"-d", "-i", "ABC01234", "in.log", "out.log"}, run_in(dir));
        RunResult second = run_kestorin({"-d", "-u", "-x", "in.log", "out.log"}, run_in(dir));
        RunOptions to_stdout = run_in(dir);
        to_stdout.stdout_file = dir + "/out.log";
        to_stdout.stdout_append = true;
        RunResult third = run_kestorin({"-d", "-v", "-k", "-?", "in.log"}, to_stdout);
        for (const RunResult* r : {&first, &second, &third}) {
            EXPECT_EQ(r->status, 0);
            EXPECT_EQ(r->err, "");
        }
        EXPECT_EQ(read_file(dir + "/out.log"), (existing ? old : "") + log.first + log.second + log.first);
        EXPECT_EQ(read_file(dir + "/in.log"), log.all());
    }
}

// kestorin ... | head -c 1, in a real shell: with SIGPIPE as usual the run
// ends by that signal and says nothing; with SIGPIPE ignored it reports the
// lost output and ends with 3.
TEST(Faults, PipeIntoHead) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no SIGPIPE; the broken pipe as a write error is tested in the files tests";
#else
    std::string dir = scratch_dir();
    std::string big;
    while (big.size() < (8u << 20)) big += "00012/00345 ABC01234  body line of a big log\r\n";
    write_file(dir + "/big.log", big);
    write_file(dir + "/pipe.sh",
               "cd \"$(dirname \"$0\")\"\n"
               "[ \"$2\" = ignore ] && trap '' PIPE\n"
               "\"$1\" $3 -v big.log 2>err.txt | head -c 1 >/dev/null\n"
               "exit \"${PIPESTATUS[0]}\"\n");
    for (Lang lang : {Lang::ja, Lang::en}) {
        for (bool ignore : {false, true}) {
            SCOPED_TRACE(std::string(ignore ? "SIGPIPE ignored, " : "SIGPIPE as usual, ") + lang_name(lang));
            std::string command = "bash '" + dir + "/pipe.sh' '" KESTORIN_BINARY "' " + (ignore ? "ignore" : "usual") +
                                  (lang == Lang::en ? " -e" : "");
            // The test program itself may ignore SIGPIPE; the shell must not inherit that.
            auto before = signal(SIGPIPE, SIG_DFL);
            int wstatus = std::system(command.c_str());
            signal(SIGPIPE, before);
            ASSERT_TRUE(WIFEXITED(wstatus));
            EXPECT_EQ(WEXITSTATUS(wstatus), ignore ? 3 : 128 + SIGPIPE);
            EXPECT_EQ(read_file(dir + "/err.txt"), ignore ? said({"output_write_error"}, lang) : "");
        }
    }
#endif
}

// A closed standard stream must not lend its number to a file (the message
// of -i bad would land in out.log), and one the run would read or write is
// an error, not an empty log or a lost output: input_open_error or
// output_open_error and status 3, before anything is written. Every input
// form against every output form, with standard input and output closed in
// every combination.
TEST(Faults, ClosedStandardStreams) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX runner closes descriptors";
#else
    const TinyLog log;
    struct Form {
        const char* what;
        std::vector<std::string> args;
        bool reads_stdin, writes_stdout;
    };
    const std::vector<Form> forms = {
        {"standard input to standard output", {}, true, true},
        {"standard input to -o out.log", {"-o", "out.log"}, true, false},
        {"standard input to -o -", {"-o", "-"}, true, true},
        {"InFILE to standard output", {"in.log"}, false, true},
        {"InFILE to -", {"in.log", "-"}, false, true},
        {"- as -o's InFILE", {"-o", "out.log", "-"}, true, false},
        {"InFILE to OutFILE", {"in.log", "out.log"}, false, false},
        {"-o out.log with an InFILE", {"-o", "out.log", "in.log"}, false, false},
        {"-o - with an InFILE", {"-o", "-", "in.log"}, false, true},
    };
    for (const auto& form : forms) {
        for (int closed = 0; closed < 8; ++closed) {
            const bool no_stdin = closed & 1, no_stdout = closed & 2, no_stderr = closed & 4;
            SCOPED_TRACE(std::string(form.what) + (no_stdin ? ", 0 closed" : "") + (no_stdout ? ", 1 closed" : "") +
                         (no_stderr ? ", 2 closed" : ""));
            std::string dir = scratch_dir();
            write_file(dir + "/in.log", log.all());
            RunOptions options = run_in(dir, log.all());
            options.closed_stdin = no_stdin;
            options.closed_stdout = no_stdout;
            options.closed_stderr = no_stderr;
            RunResult r = run_kestorin(concat({"-i", "bad", "-v"}, form.args), options);
            const bool lost_input = no_stdin && form.reads_stdin;
            const bool lost_output = no_stdout && form.writes_stdout;
            const bool named = std::find(form.args.begin(), form.args.end(), "-o") != form.args.end();
            std::string err = said({"illegal_id"}, Lang::ja);
            if (lost_input) err += named ? said_about("input_open_error", "-", "other", Lang::ja) : said({"input_open_error"}, Lang::ja);
            else if (lost_output) err += named ? said_about("output_open_error", "-", "other", Lang::ja) : said({"output_open_error"}, Lang::ja);
            EXPECT_EQ(r.status, lost_input || lost_output ? 3 : 0);
            EXPECT_EQ(r.err, no_stderr ? "" : err);
            const bool to_file = !form.writes_stdout;
            EXPECT_EQ(r.out, to_file || no_stdout || lost_input ? "" : log.all());
            // Nothing lands in a file through a borrowed number.
            EXPECT_EQ(read_file(dir + "/out.log"), to_file && !lost_input ? log.all() : "");
            EXPECT_EQ(read_file(dir + "/in.log"), log.all());
        }
    }
#endif
}

// Ctrl-C or kill during a large run: the signal waits for the write under
// way, so the output ends at a message boundary (never inside a line), the
// process still ends by the signal, and the next append is read back whole.
TEST(Faults, SignalsEndARunBetweenWrites) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX signals";
#else
    std::string log;
    std::vector<std::size_t> starts;  // where each message begins
    for (int m = 0; log.size() < (12u << 20); ++m) {
        starts.push_back(log.size());
        log += "00001/00001 ABC01234  sender           message " + std::to_string(m) + "\r\n";
        for (int k = 0; k < 1 + m % 30; ++k) log += std::string(20 + (m * 7 + k * 13) % 900, static_cast<char>('a' + k % 26)) + "\r\n";
    }
    const std::string dir = scratch_dir();
    write_file(dir + "/in.log", log);
    const std::string more = "00002/00002 XYZ98765  later            appended\r\nbody\r\n";
    write_file(dir + "/more.log", more);
    // The whole output is the log twice: a boundary is a message start in
    // either copy, or the end.
    std::vector<std::size_t> boundaries = {0};
    for (int copy = 0; copy < 2; ++copy)
        for (std::size_t at : starts) boundaries.push_back(copy * log.size() + at);
    boundaries.push_back(2 * log.size());
    // How long a whole run takes here, so the signals fall inside it.
    const auto began = std::chrono::steady_clock::now();
    RunResult whole = run_kestorin({"-v", "-w", "-o", "out.log", "in.log", "in.log"}, run_in(dir));
    ASSERT_EQ(whole.status, 0);
    const long run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began).count();
    std::mt19937 random(20261221);
    int ended_by_signal = 0;
    for (int round = 0; round < 50; ++round) {
        const int sig = round % 2 ? SIGTERM : SIGINT;
        const long after = std::uniform_int_distribution<long>(0, run_us)(random);
        SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(after) + " us");
        std::filesystem::remove(dir + "/out.log");
        RunOptions options = run_in(dir);
        options.send_signal = sig;
        options.signal_after_us = after;
        RunResult r = run_kestorin({"-v", "-o", "out.log", "in.log", "in.log"}, options);
        if (r.signal != 0) {
            EXPECT_EQ(r.signal, sig);
            ++ended_by_signal;
        } else {
            EXPECT_EQ(r.status, 0);
        }
        const std::string out = read_file(dir + "/out.log");
        ASSERT_TRUE(std::binary_search(boundaries.begin(), boundaries.end(), out.size()))
            << "the output ends inside a message, at " << out.size();
        ASSERT_EQ(out, (log + log).substr(0, out.size()));
        // The next run appends; its message is found again.
        ASSERT_EQ(run_kestorin({"-v", "more.log", "out.log"}, run_in(dir)).status, 0);
        RunResult back = run_kestorin({"-d", "-i", "XYZ98765", "out.log"}, run_in(dir));
        EXPECT_EQ(back.out, more);
    }
    // Most signals fall inside the run.
    EXPECT_GT(ended_by_signal, 10);
#endif
}

// Past ulimit -f the write fails and is reported; the signal it raises must
// not end the run unseen.
TEST(Faults, FileSizeLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit of this kind";
#else
    std::string dir = scratch_dir();
    std::string log;
    while (log.size() < 200000) log += "a line of a log that is larger than the limit\r\n";
    write_file(dir + "/in.log", log);
    for (Lang lang : {Lang::ja, Lang::en}) {
        RunOptions options = run_in(dir);
        options.file_size_limit = 4096;
        RunResult r = run_kestorin({lang == Lang::en ? "-e" : "-j", "-v", "-w", "in.log", "out.log"}, options);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, said({"output_write_error"}, lang));
    }
    // A log large enough to be read on several cores, and the same in one
    // pass: the file holds the output up to the limit, byte for byte.
    while (log.size() < 6 * 1024 * 1024) log += log.substr(0, 1 << 20);
    write_file(dir + "/in.log", log);
    for (int processors : {0, 1}) {
        RunOptions options = run_in(dir);
        options.file_size_limit = 1 << 20;
        options.processors = processors;
        RunResult r = run_kestorin({"-e", "-v", "-w", "in.log", "out.log"}, options);
        EXPECT_EQ(r.status, 3) << "processors " << processors;
        EXPECT_EQ(r.err, said({"output_write_error"}, Lang::en));
        EXPECT_TRUE(read_file(dir + "/out.log") == log.substr(0, 1 << 20)) << "processors " << processors;
    }
#endif
}

#ifndef _WIN32
// A log large enough for several cores, alone and between two small ones,
// -v into out.log in dir: status 0, nothing said, and every byte, whatever
// limit the options set.
void expect_large_log_runs_whole(const std::string& dir, const RunOptions& options) {
    std::string log;
    while (log.size() < 6 * 1024 * 1024) log += "00012/00345 ABC01234  body line of a big log\r\n";
    write_file(dir + "/big.log", log);
    write_file(dir + "/small.log", "a\r\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-v", "-w", "big.log", "out.log"},
          std::vector<std::string>{"-v", "-w", "-o", "out.log", "small.log", "big.log", "small.log"}}) {
        RunResult r = run_kestorin(args, options);
        EXPECT_EQ(r.signal, 0) << show_args(args);
        EXPECT_EQ(r.status, 0) << show_args(args);
        EXPECT_EQ(r.err, "") << show_args(args);
        const std::string want = args.size() == 4 ? log : "a\r\n" + log + "a\r\n";
        EXPECT_TRUE(read_file(dir + "/out.log") == want) << show_args(args);
    }
}
#endif

// A user who may start no more threads (ulimit -u): a run that would take
// several cores goes in one pass, its output and status as ever, one log
// and many.
TEST(Faults, ProcessLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of this kind";
#else
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "the emulator starts a thread of its own";
    std::string dir = scratch_dir();
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    // Root has no such limit: a copy of the program, run as nobody, where
    // nobody can reach it whatever folder the build is in.
    const std::string program = dir + "/kestorin";
    std::filesystem::copy_file(KESTORIN_BINARY, program);
    if (!unprivileged_runs_possible(program)) GTEST_SKIP() << "the user nobody cannot be taken on here";
    // A sanitized build's leak check stops the program at its end from a
    // thread of its own: it is left out of these runs.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string sanitizer_before = sanitizer != nullptr ? sanitizer : "";
    setenv("ASAN_OPTIONS", (sanitizer_before.empty() ? "" : sanitizer_before + ":").append("detect_leaks=0").c_str(), 1);
    RunOptions options = run_in(dir);
    options.unprivileged = true;
    options.program = program;
    // The program itself is the one process its user may have.
    options.process_limit = 1;
    expect_large_log_runs_whole(dir, options);
    if (sanitizer != nullptr)
        setenv("ASAN_OPTIONS", sanitizer_before.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
#endif
}

// Short of descriptors (ulimit -n): a run of -o that one pass survives, at
// the least limit it needs and one more, succeeds on several cores too, with
// the same bytes, however the workers' opens and the logs opened ahead fall:
// about a hundred small logs with two large ones among them, cut into
// segments; and so where a process limit leaves the run two workers.
TEST(Faults, DescriptorLimitOnSeveralCores) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of this kind";
#else
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "the emulator holds descriptors of its own";
    std::string dir = scratch_dir();
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    std::vector<std::string> args = {"-v", "-w", "-o", "out.log"};
    std::string want;
    for (int k = 0; k < 104; ++k) {
        std::string log = "00001/00001 ABC01234  sender           log " + std::to_string(k) + "\r\n";
        if (k == 40 || k == 41)
            while (log.size() < 1024 * 1024) log += "a body line of a large log, cut into segments\r\n";
        const std::string name = "in" + std::to_string(k) + ".log";
        write_file(dir + "/" + name, log);
        args.push_back(name);
        want += log;
    }
    auto run = [&](int most, int processors, int processes = 0, const std::string& program = {}) {
        RunOptions options = run_in(dir);
        options.open_file_limit = most;
        options.processors = processors;
        options.process_limit = processes;
        options.unprivileged = processes > 0;
        options.program = program;
        return run_kestorin(args, options);
    };
    int least = 0;
    for (int most = 4; most < 16 && least == 0; ++most)
        if (run(most, 1).status == 0) least = most;
    ASSERT_NE(least, 0) << "no limit up to 16 descriptors lets one pass through";
    ASSERT_TRUE(read_file(dir + "/out.log") == want);
    for (int attempt = 0; attempt < 10; ++attempt) {
        RunResult r = run(least + 1, 0);
        EXPECT_EQ(r.status, 0) << "attempt " << attempt << " at " << least + 1 << " descriptors: " << r.err;
        EXPECT_TRUE(read_file(dir + "/out.log") == want) << "attempt " << attempt;
    }
    // Root has no process limit: a copy of the program, run as nobody.
    const std::string program = dir + "/kestorin";
    std::filesystem::copy_file(KESTORIN_BINARY, program);
    if (!unprivileged_runs_possible(program)) GTEST_SKIP() << "the user nobody cannot be taken on here";
    for (int attempt = 0; attempt < 5; ++attempt) {
        // An output of nobody's own; the program and two threads of its own.
        std::filesystem::remove(dir + "/out.log");
        RunResult r = run(least + 1, 0, 3, program);
        EXPECT_EQ(r.status, 0) << "attempt " << attempt << " under a process limit: " << r.err;
        EXPECT_TRUE(read_file(dir + "/out.log") == want) << "attempt " << attempt << " under a process limit";
    }
#endif
}

// The check of -o's InFILEs, on threads from some hundreds of them on,
// under a limit of open files that one pass lives with: the limit met with
// the other threads' descriptors held is no fault of a log, so the run
// succeeds with the one-pass bytes, and a log that is missing is still said,
// alone and with its own reason.
TEST(Faults, CheckOfManyInputsUnderADescriptorLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of this kind";
#else
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "the emulator holds descriptors of its own";
    const TinyLog log;
    for (const int missing : {-1, 317}) {
        SCOPED_TRACE(missing < 0 ? "every log there" : "one missing");
        const std::string dir = scratch_dir();
        std::vector<std::string> args = {"-v", "-w", "-o", "out.log"};
        std::string want;
        for (int i = 0; i < 600; ++i) {
            const std::string name = std::to_string(i);
            if (i != missing) write_file(dir + "/" + name, log.all() + name + "\r\n");
            want += log.all() + name + "\r\n";
            args.push_back(name);
        }
        RunOptions options = run_in(dir);
        options.open_file_limit = 8;
        RunResult r = run_kestorin(args, options);
        if (missing < 0) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(read_file(dir + "/out.log") == want) << "not the one-pass bytes";
        } else {
            EXPECT_EQ(r.status, 3);
            EXPECT_TRUE(r.err == said_about("input_open_error", std::to_string(missing), "missing", Lang::ja))
                << r.err;
        }
    }
#endif
}

// Under a tight limit of virtual memory (ulimit -v 8000) the program starts,
// and a log large enough for several cores, alone or among others, is read
// in one pass, byte for byte.
TEST(Faults, VirtualMemoryLimit) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no limit of this kind";
#else
    if (SANITIZED_BUILD) GTEST_SKIP() << "a sanitizer's shadow memory takes more than the limit";
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "the emulator maps more than the program";
    const std::string dir = scratch_dir();
    RunOptions options = run_in(dir);
    options.virtual_memory_limit = 8000L * 1024;
    expect_large_log_runs_whole(dir, options);
    // The table of -c does not fit: said as memory, not as senders, and
    // OutFILE is left as it was.
    write_file(dir + "/small.log", TinyLog{}.all());
    write_file(dir + "/out.log", "kept\n");
    RunResult r = run_kestorin({"-e", "-w", "-c", "-v", "small.log", "out.log"}, options);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, said({"out_of_memory"}, Lang::en));
    EXPECT_EQ(read_file(dir + "/out.log"), "kept\n");
#endif
}

// Someone else's O_NONBLOCK on the pipes: a read or write that would wait
// answers EAGAIN, which is not an error.
TEST(Faults, NonBlockingPipes) {
#ifdef _WIN32
    GTEST_SKIP() << "the POSIX runner sets O_NONBLOCK";
#else
    std::string log;
    while (log.size() < (3u << 20)) log += "00012/00345 ABC01234  body line of a big log\r\n";
    RunOptions options = run_in("", log);
    options.nonblocking_pipes = true;
    RunResult r = run_kestorin({"-v"}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == log) << "the output is not the input";
#endif
}

// Opening one named pipe to read and then to write would wait for ever.
TEST(Faults, OneNamedPipeOnBothSides) {
#ifdef _WIN32
    GTEST_SKIP() << "no named pipes in the file system";
#else
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"pipe", "pipe"}, {"-w", "pipe", "./pipe"}, {"-o", "pipe", "pipe"}, {"-o", "pipe", "in.log", "pipe"}}) {
        SCOPED_TRACE(show_args(args));
        std::string dir = scratch_dir();
        write_file(dir + "/in.log", TinyLog{}.all());
        ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
        RunResult r = run_kestorin(args, run_in(dir));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, args[0] == "-o" ? said_about("output_open_error", "pipe", "also_input", Lang::ja)
                                         : said({"output_open_error"}, Lang::ja));
    }
#endif
}

// tail -f capture.log | kestorin -d -u HANDLE: every selected line must be
// out by the time kestorin waits for more of a live log. The feeder hands
// over one message at a time and waits (a while at most) for its selected
// lines before the next; a run that holds its output back waits in vain.
TEST(Faults, ALiveLogIsWrittenAsItComes) {
#ifdef _WIN32
    GTEST_SKIP() << "streams through fork and pipes of the POSIX runner";
#else
    const TinyLog log;
    std::vector<std::string> chunks, selected;
    for (int i = 0; i < 6; ++i) {
        chunks.push_back(i % 2 ? log.first : log.second);
        selected.push_back(i % 2 ? "" : log.second);
    }
    std::mutex lock;
    std::condition_variable seen;
    std::string out;
    std::size_t fed = 0, late = 0;
    auto source = [&](char* buffer, std::size_t size) -> std::size_t {
        std::unique_lock<std::mutex> hold(lock);
        if (fed > 0) {
            std::string expected;
            for (std::size_t i = 0; i < fed; ++i) expected += selected[i];
            if (!seen.wait_for(hold, std::chrono::seconds(5), [&] { return out == expected; })) ++late;
        }
        if (fed == chunks.size()) return 0;
        std::size_t n = chunks[fed].copy(buffer, size);
        ++fed;
        return n;
    };
    auto sink = [&](const char* p, std::size_t n) {
        std::lock_guard<std::mutex> hold(lock);
        out.append(p, n);
        seen.notify_all();
    };
    RunResult r = run_kestorin_streaming({"-d", "-u", "-x"}, source, sink);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(late, 0u) << "the selected lines came only after kestorin had waited for more";
    EXPECT_EQ(out, log.second + log.second + log.second);
#endif
}

}  // namespace
