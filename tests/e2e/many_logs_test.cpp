// -o: many logs in one run. Each InFILE is a log of its own, so the output
// is, byte for byte, what runs on each of them would write one after another;
// a run that cannot read them all writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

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
    std::string says;    // the message, if any
    std::string file;    // the file the line after it names, if any
    std::string reason;  // and why
    int status;
};

// Every InFILE is checked before the output is opened: nothing is written,
// and an existing out.log keeps its bytes (or a new one is never made). The
// message names the file and says why.
TEST(ManyLogs, RunsThatCannotReadEveryLogWriteNothing) {
    const Month month;
    const std::vector<Refusal> cases = {
        {"a missing log among others", {"a.log", "missing.log", "b.log"}, "", "input_open_error", "missing.log", "missing", 3},
        {"a log in a missing folder", {"a.log", "nowhere/c.log"}, "", "input_open_error", "nowhere/c.log", "missing", 3},
        {"a log under a file", {"a.log/c.log"}, "", "input_open_error", "a.log/c.log", "missing", 3},
        {"a folder", {"a.log", "folder"}, "", "input_open_error", "folder", "folder", 3},
        {"an empty name", {"a.log", ""}, "", "input_open_error", "", "missing", 3},
        {"the output itself", {"a.log", OUT}, "", "output_open_error", OUT, "also_input", 3},
        {"the output through a hard link", {"hard.log", "b.log"}, "", "output_open_error", OUT, "also_input", 3},
        {"the first failure is the one said", {"missing.log", OUT}, "", "input_open_error", "missing.log", "missing", 3},
        {"-o without a value", {"-o"}, "", "illegal_command_line", "", "", 1},
        {"-o without a value in an option file", {"-f", "opts", "a.log"}, "-o \r\n", "", "", "", 2},
        {"an option file's output as an input", {"-f", "opts", "a.log", OUT}, "-o out.log\r\n", "output_open_error",
         OUT, "also_input", 3},
    };
    for (const auto& c : cases) {
        const bool hard_link = c.args[0] == "hard.log";
        for (bool existing : {false, true}) {
            if (hard_link && !existing) continue;  // a link needs its file
            for (bool overwrite : {false, true}) {
                for (Lang lang : {Lang::ja, Lang::en}) {
                    SCOPED_TRACE(std::string(c.what) + (existing ? ", existing out.log" : "") + (overwrite ? ", -w" : "") +
                                 ", " + lang_name(lang));
                    const std::string dir = month.dir();
                    std::filesystem::create_directory(dir + "/folder");
                    if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
                    if (existing) write_file(dir + "/" + OUT, "old\r\n");
                    if (hard_link) std::filesystem::create_hard_link(dir + "/" + OUT, dir + "/hard.log");
                    std::vector<std::string> args = {"-v"};
                    if (lang == Lang::en) args.push_back("-e");
                    if (overwrite) args.push_back("-w");
                    // An option file names its own output.
                    if (c.opts.empty()) args.insert(args.end(), {"-o", OUT});
                    RunResult r = run_kestorin(concat(args, c.args), run_in(dir));
                    EXPECT_EQ(r.status, c.status);
                    // An output not made yet cannot be read as an input.
                    std::string err = c.says.empty() ? "" : said({c.says}, lang);
                    if (!c.reason.empty())
                        err = !existing && c.reason == "also_input" ? said_about("input_open_error", OUT, "missing", lang)
                                                                    : said_about(c.says, c.file, c.reason, lang);
                    EXPECT_EQ(r.err, err);
                    EXPECT_EQ(r.out, "");
                    if (existing) EXPECT_EQ(read_file(dir + "/" + OUT), "old\r\n");
                    else EXPECT_FALSE(file_exists(dir + "/" + OUT));
                }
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
    EXPECT_EQ(r.err, said_about("input_read_error", "/proc/self/mem", "other", Lang::ja));
    EXPECT_EQ(read_file(dir + "/" + OUT), a);
}

// Under -o every message about a file is followed by a line naming it as
// given and saying why, in the run's language and encoding, for each cause.
TEST(ManyLogs, MessagesNameTheFileAndWhy) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message, file, reason;
        std::string stdin_file = {};  // in the folder of the run
        std::string stdout_file = {};
        bool unprivileged = false;
    };
    std::vector<Case> cases = {
        {"a missing log", {"-o", OUT, "a.log", "missing.log"}, "input_open_error", "missing.log", "missing"},
        {"a missing folder", {"-o", OUT, "gone/a.log"}, "input_open_error", "gone/a.log", "missing"},
        {"a folder", {"-o", OUT, "a.log", "folder"}, "input_open_error", "folder", "folder"},
        {"a DOS text file as the output", {"-o", "dos.log", "a.log"}, "output_open_error", "dos.log", "dos_text"},
        {"the output among the inputs", {"-o", OUT, "a.log", OUT}, "output_open_error", OUT, "also_input"},
        {"the output a folder", {"-o", "folder", "a.log"}, "output_open_error", "folder", "folder"},
        {"the output in a missing folder", {"-o", "gone/out.log", "a.log"}, "output_open_error", "gone/out.log",
         "missing"},
        {"a missing option file after -o", {"-o", OUT, "-f", "missing.opt", "a.log"}, "file_not_found", "missing.opt",
         "missing"},
#ifndef _WIN32
        {"a log that may not be read", {"-o", OUT, "locked.log"}, "input_open_error", "locked.log", "denied", "", "",
         true},
        {"an output that may not be written", {"-o", "locked.log", "a.log"}, "output_open_error", "locked.log",
         "denied", "", "", true},
        {"a log whose read fails", {"-o", OUT, "a.log", "/proc/self/mem"}, "input_read_error", "/proc/self/mem",
         "other"},
        {"standard input a folder", {"-o", OUT}, "input_read_error", "-", "folder", "folder"},
        {"a full device", {"-o", "/dev/full", "a.log"}, "output_write_error", "/dev/full", "disk_full"},
        {"standard output a full device", {"-o", "-", "a.log"}, "output_write_error", "-", "disk_full", "", "/dev/full"},
#endif
    };
    const Month month;
    for (const auto& c : cases) {
        if (c.unprivileged && !unprivileged_runs_possible()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": the user nobody cannot reach the binary\n";
            continue;
        }
        for (bool utf8 : {false, true}) {
            for (Lang lang : {Lang::ja, Lang::en}) {
                SCOPED_TRACE(std::string(c.what) + ", " + lang_name(lang) + (utf8 ? ", -8" : ""));
                const std::string dir = month.dir();
                std::filesystem::create_directory(dir + "/folder");
                write_file(dir + "/dos.log", "old\r\n\x1A");
                write_file(dir + "/" + OUT, "old\r\n");
                write_file(dir + "/locked.log", "old\r\n");
                std::filesystem::permissions(dir + "/locked.log", std::filesystem::perms::none);
                std::filesystem::permissions(dir, std::filesystem::perms::all);
                RunOptions options = run_in(dir);
                if (!c.stdin_file.empty()) options.stdin_file = dir + "/" + c.stdin_file;
                options.stdout_file = c.stdout_file;
                options.unprivileged = c.unprivileged;
                std::vector<std::string> args = {"-v"};
                if (utf8) args.push_back("-8");
                if (lang == Lang::en) args.push_back("-e");
                RunResult r = run_kestorin(concat(args, c.args), options);
                EXPECT_EQ(r.status, c.message == "file_not_found" ? 2 : 3);
                EXPECT_EQ(r.err, said_about(c.message, c.file, c.reason, lang, utf8 ? Text::utf8 : Text::cp932));
                EXPECT_EQ(read_file(dir + "/dos.log"), "old\r\n\x1A");
                // A failure to open leaves the output as it was.
                if (c.message.find("open") != std::string::npos || c.message == "file_not_found") {
                    EXPECT_EQ(read_file(dir + "/" + OUT), "old\r\n");
                }
            }
        }
    }
    // An option file read before the -o is one of the run's many files too.
    const std::string dir = month.dir();
    RunResult r = run_kestorin({"-f", "missing.opt", "-o", OUT, "a.log"}, run_in(dir));
    EXPECT_EQ(r.err, said_about("file_not_found", "missing.opt", "missing", Lang::ja, Text::cp932));
}

// cmd hands wildcards over as typed, so on Windows kestorin expands those of
// the InFILEs of -o itself: the regular files a name's last component
// matches, by name without regard to case. Elsewhere the shell has expanded
// them already, and a name is a name.
TEST(ManyLogs, WildcardsOfTheInputs) {
    const std::string dir = scratch_dir();
    const std::vector<std::string> logs = {"b.log", "A.log", "c.LOG", "Ünï.log", "한국.log"};
    for (const auto& name : logs) write_file(dir + "/" + name, name + "\r\n");
    write_file(dir + "/x.txt", "x.txt\r\n");
    std::filesystem::create_directory(utf8_path(dir + "/folder.log"));
    std::filesystem::create_directory(utf8_path(dir + "/sub"));
    write_file(dir + "/sub/d.log", "d.log\r\n");
    write_file(dir + "/sub/e.log", "e.log\r\n");
    RunOptions options = run_in(dir);
    options.arguments_in_utf8 = true;
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;  // on Windows
        std::string err;
    };
#ifdef _WIN32
    const std::string all = "A.log\r\nb.log\r\nc.LOG\r\nÜnï.log\r\n한국.log\r\n";
    const std::vector<Case> cases = {
        {"every log, folders left out", {"-o", "-", "*.log"}, 0, all, ""},
        {"one character", {"-o", "-", "?.log"}, 0, "A.log\r\nb.log\r\nc.LOG\r\n", ""},
        {"in a folder", {"-o", "-", "sub\\*.log"}, 0, "d.log\r\ne.log\r\n", ""},
        {"with names between", {"-o", "-", "x.txt", "sub/*", "x.txt"}, 0, "x.txt\r\nd.log\r\ne.log\r\nx.txt\r\n", ""},
        {"names outside the code page", {"-o", "-", "한*"}, 0, "한국.log\r\n", ""},
        {"no match: kept as typed", {"-o", "-", "*.log", "*.none"}, 3, "",
         said_about("input_open_error", "*.none", "missing", Lang::ja)},
        {"no expansion without -o", {"*.log"}, 3, "", said({"input_open_error"}, Lang::ja)},
    };
#else
    const std::vector<Case> cases = {
        {"a name is a name", {"-o", "-", "*.log"}, 3, "", said_about("input_open_error", "*.log", "missing", Lang::ja)},
        {"without -o too", {"*.log"}, 3, "", said({"input_open_error"}, Lang::ja)},
    };
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_kestorin(concat({"-v"}, c.args), options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// Far more logs than a process may hold open at once.
// Thousands of InFILEs are checked on several threads; the one said is still
// the first that fails, wherever the others lie.
TEST(ManyLogs, TheFirstOfManyFailuresIsTheOneSaid) {
    const int count = 2000;
    struct Case {
        const char* what;
        std::vector<std::pair<int, std::string>> bad;  // which InFILE, and what it is
        std::string message, file, reason;
    };
    const std::vector<Case> cases = {
        {"one missing near the end", {{1999, "missing"}}, "input_open_error", "1999", "missing"},
        {"a folder before a missing one", {{1700, "missing"}, {1201, "folder"}}, "input_open_error", "1201", "folder"},
        {"the output before a missing one", {{1502, OUT}, {1503, "missing"}}, "output_open_error", OUT, "also_input"},
        {"a missing one before the output", {{901, "missing"}, {1500, OUT}}, "input_open_error", "901", "missing"},
        {"failures on every thread's turn", {{1007, "missing"}, {1006, "missing"}, {1005, "folder"}, {1004, "missing"},
                                              {1009, "folder"}, {1003, "missing"}},
         "input_open_error", "1003", "missing"},
        {"the first InFILE", {{0, "missing"}, {1, "folder"}}, "input_open_error", "0", "missing"},
    };
    const TinyLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scratch_dir();
        write_file(dir + "/" + OUT, "old\r\n");
        std::vector<std::string> args = {"-v", "-o", OUT};
        for (int i = 0; i < count; ++i) {
            const std::string name = std::to_string(i);
            std::string what = "log";
            for (const auto& [at, kind] : c.bad)
                if (at == i) what = kind;
            if (what == "log") write_file(dir + "/" + name, log.all());
            if (what == "folder") std::filesystem::create_directory(dir + "/" + name);
            args.push_back(what == OUT ? OUT : name);
        }
        RunResult r = run_kestorin(args, run_in(dir));
        EXPECT_EQ(r.status, 3);
        EXPECT_EQ(r.err, said_about(c.message, c.file, c.reason, Lang::ja));
        EXPECT_EQ(read_file(dir + "/" + OUT), "old\r\n");
    }
}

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
