// -o: many logs in one run. Each InFILE is a log of its own, so the output
// is, byte for byte, what runs on each of them would write one after another;
// a run that cannot read them all writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/e2e.h"

namespace {

const std::string OUT = "out.log";

// Three evenings of a month: one in LF, one in CR LF closed by a Ctrl-Z with
// bytes behind it, and one ending in a header whose title block waits.
struct Month {
    std::string a = sjis(
        "接続しました\n"
        "00001/00002 ABC01234  ぴよこ           春の新作\n"
        "　本文その一\n"
        "- FTALK05 MES(05):R\n"
        "00002/00002 XYZ98765  -x               雑談\n"
        "　本文その二\n");
    std::string b = dos(
        "二日目の前置き\n"
        "001/002   XYZ98765  -x                夜の話\n"
        "　続き\n"
        "CCS(5)>E\n"
        "002/002   ABC01234  ぴよこ            Re: 夜の話\n"
        "　返事\n") + "\x1A" + dos("00003/00003 ABC01234  ぴよこ           隠れた発言\n");
    std::string c = dos(
        "三日目\n"
        "012  [96/03/23 22:05]  ABC01234      ホームパーティー\n"
        "　来月どうですか\n"
        "00009/00009 XYZ98765  -x               最後の発言");
    std::vector<std::string> names = {"a.log", "b.log", "c.log"};

    std::string dir() const {
        std::string d = scratch_dir();
        write_file(d + "/a.log", a);
        write_file(d + "/b.log", b);
        write_file(d + "/c.log", c);
        return d;
    }
};

// What a run on one log writes to standard output.
std::string single_run(const std::vector<std::string>& opts, const std::string& dir, const std::string& log) {
    RunResult r = run_kestorin(concat(opts, {log}), run_in(dir));
    EXPECT_EQ(r.status, 0);
    return r.out;
}

TEST(ManyLogs, OutputIsTheSingleRunsOneAfterAnother) {
    const Month month;
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"-v"},
        {"-d", "-u", sjis("ぴよこ")},
        {"-t"},
        {"-d", "-t", "-h", "-i", "abc01234"},
        {"-b", "-d"},
        {"-v", "-b", "-h", "-u", "-x"},
    };
    const std::string old = dos("前からある抜き出し\n");
    for (const auto& opts : option_sets) {
        SCOPED_TRACE(show_args(opts));
        const std::string dir = month.dir();
        std::string expected;
        for (const auto& name : month.names) expected += single_run(opts, dir, name);

        write_file(dir + "/" + OUT, old);
        RunResult appended = run_kestorin(concat(concat(opts, {"-o", OUT}), month.names), run_in(dir));
        EXPECT_EQ(appended.status, 0);
        EXPECT_EQ(appended.err, "");
        EXPECT_EQ(appended.out, "");
        EXPECT_EQ(read_file(dir + "/" + OUT), old + expected);

        RunResult rewritten = run_kestorin(concat(concat(opts, {"-w", "-o", OUT}), month.names), run_in(dir));
        EXPECT_EQ(rewritten.status, 0);
        EXPECT_EQ(read_file(dir + "/" + OUT), expected);

        RunResult to_stdout = run_kestorin(concat(concat(opts, {"-o", "-"}), month.names), run_in(dir));
        EXPECT_EQ(to_stdout.status, 0);
        EXPECT_EQ(to_stdout.out, expected);
        EXPECT_EQ(read_file(dir + "/a.log"), month.a);
    }
}

struct ManyCase {
    const char* what;
    std::vector<std::string> args;
    std::string opts;    // contents of opts, when not empty
    std::string stdin_bytes;
    std::string out;     // what out.log holds after the run ("old" stands before it)
    std::string stdout_bytes;
};

TEST(ManyLogs, HowTheFilesAreNamed) {
    const Month month;
    const std::string old = "old\r\n";
    const std::string dir0 = month.dir();
    const std::string a = single_run({"-v"}, dir0, "a.log");
    const std::string b = single_run({"-v"}, dir0, "b.log");
    const std::vector<ManyCase> cases = {
        {"no file argument: standard input", {"-v", "-o", OUT}, "", month.c, old + month.c, ""},
        {"standard input left unread is no conflict", {"-v", "-o", OUT, "a.log"}, "", "ignored", old + a, ""},
        {"the later -o holds", {"-v", "-o", "first.log", "-o", OUT, "a.log"}, "", "", old + a, ""},
        {"-o after -o -", {"-v", "-o", "-", "-o", OUT, "b.log"}, "", "", old + b, ""},
        {"-o from an option file", {"-v", "-f", "opts", "a.log", "b.log"}, "-o  out.log\r\n", "", old + a + b, ""},
        {"the same log twice", {"-v", "-o", OUT, "a.log", "a.log"}, "", "", old + a + a, ""},
        {"-o - and -w: standard output is only added to", {"-v", "-w", "-o", "-", "a.log"}, "", "", old, a},
        // Without -o the second file is OutFILE and the rest is ignored.
        {"no -o: the second file is OutFILE", {"-v", "a.log", OUT, "b.log"}, "", "", old + a, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = month.dir();
        write_file(dir + "/" + OUT, old);
        if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
        RunResult r = run_kestorin(c.args, run_in(dir, c.stdin_bytes));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.stdout_bytes);
        EXPECT_EQ(read_file(dir + "/" + OUT), c.out);
        EXPECT_FALSE(file_exists(dir + "/first.log"));
    }
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;
    std::string opts;
    std::vector<std::string> says;
    int status;
};

// Every InFILE is checked before the output is opened: nothing is written,
// and an existing out.log keeps its bytes (or a new one is never made).
TEST(ManyLogs, RunsThatCannotReadEveryLogWriteNothing) {
    const Month month;
    const std::vector<Refusal> cases = {
        {"a missing log among others", {"a.log", "missing.log", "b.log"}, "", {"input_open_error"}, 3},
        {"a folder", {"a.log", "folder"}, "", {"input_open_error"}, 3},
        {"an empty name", {"a.log", ""}, "", {"input_open_error"}, 3},
        {"the output itself", {"a.log", OUT}, "", {"output_open_error"}, 3},
        {"the output through a hard link", {"hard.log", "b.log"}, "", {"output_open_error"}, 3},
        {"the first failure is the one said", {"missing.log", OUT}, "", {"input_open_error"}, 3},
        {"-o without a value", {"-o"}, "", {"illegal_command_line"}, 1},
        {"-o without a value in an option file", {"-f", "opts", "a.log"}, "-o \r\n", {}, 2},
        {"an option file's output as an input", {"-f", "opts", "a.log", OUT}, "-o out.log\r\n", {"output_open_error"}, 3},
    };
    for (const auto& c : cases) {
        const bool hard_link = c.args[0] == "hard.log";
        for (bool existing : {false, true}) {
            if (hard_link && !existing) continue;  // a link needs its file
            for (bool overwrite : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (existing ? ", existing out.log" : "") + (overwrite ? ", -w" : ""));
                const std::string dir = month.dir();
                std::filesystem::create_directory(dir + "/folder");
                if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
                if (existing) write_file(dir + "/" + OUT, "old\r\n");
                if (hard_link) std::filesystem::create_hard_link(dir + "/" + OUT, dir + "/hard.log");
                std::vector<std::string> args = {"-v"};
                if (overwrite) args.push_back("-w");
                // An option file names its own output.
                if (c.opts.empty()) args.insert(args.end(), {"-o", OUT});
                RunResult r = run_kestorin(concat(args, c.args), run_in(dir));
                EXPECT_EQ(r.status, c.status);
                // An output not made yet cannot be read as an input.
                bool named_missing = !existing && c.says == std::vector<std::string>{"output_open_error"};
                EXPECT_EQ(r.err, said(named_missing ? std::vector<std::string>{"input_open_error"} : c.says, Lang::ja));
                EXPECT_EQ(r.out, "");
                if (existing) EXPECT_EQ(read_file(dir + "/" + OUT), "old\r\n");
                else EXPECT_FALSE(file_exists(dir + "/" + OUT));
            }
        }
    }
}

// A log that fails while being read ends the run there, keeping what the
// logs before it gave.
TEST(ManyLogs, ALogThatFailsLaterEndsTheRun) {
#ifdef _WIN32
    GTEST_SKIP() << "no file here opens and then fails to read";
#endif
    const Month month;
    const std::string dir = month.dir();
    const std::string a = single_run({"-v"}, dir, "a.log");
    // Its own memory at address 0: a regular file that opens, and whose read fails.
    RunResult r = run_kestorin({"-v", "-o", OUT, "a.log", "/proc/self/mem", "b.log"}, run_in(dir));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, said({"input_read_error"}, Lang::ja));
    EXPECT_EQ(read_file(dir + "/" + OUT), a);
}

// Far more logs than a process may hold open at once.
TEST(ManyLogs, TwentyThousandLogs) {
#ifdef _WIN32
    // A Windows command line holds at most 32,767 characters.
    const int count = 2000;
#else
    const int count = 20000;
#endif
    const TinyLog log;
    const std::string dir = scratch_dir();
    std::vector<std::string> args = {"-d", "-u", "-x", "-o", OUT};
    std::string expected;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        write_file(dir + "/" + name, log.all() + name + "\r\n");
        args.push_back(name);
        expected += log.second + name + "\r\n";
    }
    RunOptions options = run_in(dir);
    options.open_file_limit = 64;
    RunResult r = run_kestorin(args, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(read_file(dir + "/" + OUT) == expected) << "the output is not the logs' messages in order";
}

}  // namespace
