// A large log read on several cores in each form a run can take: the only
// InFILE of -o, written to standard output or into an OutFILE, and standard
// input redirected from the file, read from wherever its descriptor stands.
// Every form writes, says and ends as one pass does, and leaves standard
// input where one pass leaves it for whatever reads it next.
#include <gtest/gtest.h>

#include "e2e/e2e.h"

namespace {

// About 6 MiB of messages from a few senders, so that a selection comes and
// goes across every segment, each message given twice (for -n); one title
// waits at the end.
std::string large_log() {
    std::string log;
    for (int k = 0; log.size() < 3 * 1024 * 1024; ++k) {
        const std::string n = std::to_string(10000 + k % 90000);
        log += n + "/99999 ABC0000" + std::to_string(k % 7) + "  sender           title " + std::to_string(k) +
               "\r\n";
        for (int line = 0; line < 1 + k % 5; ++line) log += dos("　本文の行 ") + std::to_string(line) + "\r\n";
    }
    return dos("前置きの行\n") + log + log + "99999/99999 ABC00003  sender           the last title\r\n";
}

// The same cut by a Ctrl-Z with bytes behind it: far into the log, just
// after a start the descriptor may stand at, or as its last byte.
std::string with_ctrl_z(std::string log, std::size_t at) {
    at = log.find('\n', at) + 1;
    return log.insert(at, "\x1A");
}

// A run on every processor and one on one (the one-pass loop), compared.
void expect_as_one_pass(const std::vector<std::string>& args, const RunOptions& options, const std::string& dir,
                        bool into_file) {
    const std::string old = "an old extract\r\n";
    auto run = [&](int processors) {
        if (into_file) write_file(dir + "/out.log", old);
        RunOptions o = options;
        o.processors = processors;
        RunResult r = run_kestorin(args, o);
        if (into_file) r.out += "|" + read_file(dir + "/out.log");
        return r;
    };
    const RunResult one = run(1);
    const RunResult cores = run(0);
    EXPECT_GT(one.out.size(), 100u) << show_args(args) << ": the case writes next to nothing";
    EXPECT_EQ(cores.status, one.status) << show_args(args);
    EXPECT_EQ(cores.err, one.err) << show_args(args);
    EXPECT_TRUE(cores.out == one.out) << show_args(args) << ": not the one-pass bytes";
}

TEST(LargeLogForms, TheOnlyInputOfOptionO) {
    const std::string dir = scratch_dir();
    write_file(dir + "/big.log", large_log());
    write_file(dir + "/cut.log", with_ctrl_z(large_log(), 4 * 1024 * 1024));
    const std::vector<std::vector<std::string>> to_standard_output = {
        {"-v", "-o", "-", "big.log"},
        {"-d", "-i", "ABC00003", "-o", "-", "big.log"},
        {"-c", "-v", "-o", "-", "big.log"},
        {"-n", "-v", "-o", "-", "big.log"},
        {"-l", "-i", "ABC00005", "-o", "-", "cut.log"},
    };
    for (const auto& args : to_standard_output) expect_as_one_pass(args, run_in(dir), dir, false);
    const std::vector<std::vector<std::string>> into_a_file = {
        {"-w", "-d", "-i", "ABC00003", "-o", "out.log", "big.log"},
        {"-w", "-v", "-o", "out.log", "cut.log"},
        {"-d", "-i", "ABC00001", "-o", "out.log", "big.log"},  // appended
    };
    for (const auto& args : into_a_file) expect_as_one_pass(args, run_in(dir), dir, true);
}

// -8 on several cores: the workers convert, and the bytes are one pass's.
// Now and then a line of half-width katakana and bytes without a character
// (three bytes of UTF-8 each), and a line cut by the 1023-byte rule just
// after a lead byte, whose trail byte begins the next line.
TEST(LargeLogForms, Utf8Output) {
    const std::string dir = scratch_dir();
    std::string log = large_log();
    const std::string odd = "\xB1\xB2\xDF\x80\xA0\xFF\r\n" + std::string(1022, 'x') + "\x82\x82\xA0 after\r\n";
    for (std::size_t at = 100000; at < log.size(); at += 250000) log.insert(log.find('\n', at) + 1, odd);
    write_file(dir + "/big.log", log);
    const std::vector<std::vector<std::string>> to_standard_output = {
        {"-8", "-v", "big.log"},
        {"-8", "-t", "-d", "-i", "ABC00003", "big.log"},
        {"-8", "-n", "-v", "big.log"},
        {"-8", "-c", "-l", "-v", "big.log"},
        {"-8", "-v", "-o", "-", "big.log"},
        {"-8", "-p", "-v", "big.log"},  // Shift-JIS out: nothing converted
    };
    for (const auto& args : to_standard_output) expect_as_one_pass(args, run_in(dir), dir, false);
    expect_as_one_pass({"-8", "-w", "-v", "-o", "out.log", "big.log"}, run_in(dir), dir, true);
}

// Into a file on disk, named or as standard output, emptied or appended to:
// on several cores the writes gather the messages of a few segments, and a
// write cut short by the file-size limit (or a full disk) leaves what one
// pass leaves, with its message and status.
TEST(LargeLogForms, IntoAFileOnDisk) {
    const std::string dir = scratch_dir();
    write_file(dir + "/big.log", large_log());
    write_file(dir + "/cut.log", with_ctrl_z(large_log(), 4 * 1024 * 1024));
    struct Case {
        std::vector<std::string> args;
        bool to_standard_output;  // appended there by the shell (>>)
        long file_size_limit;
    };
    const std::vector<Case> cases = {
        {{"-w", "-v", "big.log", "out.log"}, false, 0},
        {{"-v", "big.log", "out.log"}, false, 0},
        {{"-w", "-d", "-i", "ABC00003", "big.log", "out.log"}, false, 0},
        {{"-n", "-v", "cut.log", "out.log"}, false, 0},
        {{"-v", "big.log"}, true, 0},
        {{"-t", "-d", "-i", "ABC00005", "big.log"}, true, 0},
        // The limit falls inside a gathered write, far from a page's edge.
        {{"-w", "-v", "big.log", "out.log"}, false, 1000003},
        {{"-v", "big.log"}, true, 2500001},
        {{"-8", "-v", "big.log"}, true, 2500001},
        {{"-w", "-v", "-o", "out.log", "big.log"}, false, 1000003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show_args(c.args) + (c.to_standard_output ? " >> out.log" : ""));
        RunOptions o = run_in(dir);
        if (c.to_standard_output) {
            o.stdout_file = dir + "/out.log";
            o.stdout_append = true;
        }
        o.file_size_limit = c.file_size_limit;
        expect_as_one_pass(c.args, o, dir, true);
    }
}

// Standard input from a file whose descriptor a shell has moved on (head -c)
// before the run, and read on after it (cat): what cat writes shows where
// the run left the descriptor.
TEST(LargeLogForms, StandardInputFromAFile) {
#ifdef _WIN32
    GTEST_SKIP() << "the shell's redirections are POSIX ones";
#else
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "the shell would run the program without its emulator";
    const std::string dir = scratch_dir();
    const std::string log = large_log();
    struct File {
        const char* name;
        std::string bytes;
    };
    const std::vector<File> files = {
        {"big.log", log},
        {"cut_far.log", with_ctrl_z(log, 4 * 1024 * 1024)},
        {"cut_near.log", with_ctrl_z(log, 300000)},
        {"cut_last.log", log + "\x1A"},
    };
    for (const File& f : files) write_file(dir + "/" + f.name, f.bytes);
    for (const File& f : files)
        for (const char* skipped : {"0", "299999"})
            for (const char* options : {"-v", "-d -i ABC00003", "-c -v", "-t -v", "-n -t -d -i ABC00003"}) {
                SCOPED_TRACE(std::string(f.name) + ", " + skipped + " bytes skipped, " + options);
                const std::string script = std::string("{ head -c ") + skipped + " >/dev/null; \"$0\" " + options +
                                           "; echo \"status $?\"; cat; } < " + f.name;
                RunOptions o = run_in(dir);
                o.program = "/bin/sh";
                expect_as_one_pass({"-c", script, KESTORIN_BINARY}, o, dir, false);
            }
#endif
}

}  // namespace
