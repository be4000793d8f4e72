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
    // -l's lines for c.log, named "-" as standard input is.
    std::string listed_c = single_run({"-l", "-v"}, dir0, "c.log");
    for (std::size_t at; (at = listed_c.find("c.log")) != std::string::npos;) listed_c.replace(at, 5, "-");
    const std::vector<ManyCase> cases = {
        {"no file argument: standard input", {"-v", "-o", OUT}, "", month.c, old + month.c, ""},
        {"standard input left unread is no conflict", {"-v", "-o", OUT, "a.log"}, "", "ignored", old + a, ""},
        {"the later -o holds", {"-v", "-o", "first.log", "-o", OUT, "a.log"}, "", "", old + a, ""},
        {"-o after -o -", {"-v", "-o", "-", "-o", OUT, "b.log"}, "", "", old + b, ""},
        {"-o from an option file", {"-v", "-f", "opts", "a.log", "b.log"}, "-o  out.log\r\n", "", old + a + b, ""},
        {"the same log twice", {"-v", "-o", OUT, "a.log", "a.log"}, "", "", old + a + a, ""},
        {"-o - and -w: standard output is only added to", {"-v", "-w", "-o", "-", "a.log"}, "", "", old, a},
        // A file named "-" lies in the folder: "-" is standard input all the same.
        {"- among the InFILEs is standard input", {"-v", "-o", OUT, "a.log", "-", "b.log"}, "", month.c,
         old + a + month.c + b, ""},
        {"- first, then as -o's own file", {"-v", "-o", "-", "-", "a.log"}, "", month.c, old, month.c + a},
        {"- twice: the second finds it at its end", {"-v", "-o", OUT, "-", "-"}, "", month.c, old + month.c, ""},
        // A Ctrl-Z ends the first reading, not the stream, which holds more
        // than a block behind it: the second still reads nothing.
        {"- twice after a Ctrl-Z", {"-v", "-o", OUT, "-", "-"}, "", month.c + "\x1A" + std::string(600 * 1024, 'x'),
         old + month.c, ""},
        {"./- is the file named -", {"-v", "-o", OUT, "./-"}, "", "ignored", old + "dash\r\n", ""},
        {"-l names standard input -", {"-l", "-v", "-o", OUT, "-"}, "", month.c, old + listed_c, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = month.dir();
        write_file(dir + "/" + OUT, old);
        write_file(dir + "/-", "dash\r\n");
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
        {"standard input the output", {"-o", OUT, "a.log", "-"}, "output_open_error", OUT, "also_input", OUT},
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

// What dir and for show is what the wildcards fit: long names alone (the
// system's own matching fits 8.3 short names too, and wine's does), hidden
// and system files left out, a name found with a trailing dot or space read
// as it is, wildcards in every part, each level sorted without regard to
// case. A name is shown with the pattern's folder part as typed.
TEST(ManyLogs, WildcardsFitWhatDirShows) {
#ifndef _WIN32
    GTEST_SKIP() << "the shell expands wildcards here";
#else
    const std::string dir = scratch_dir();
    // Each file holds its name, so the output tells which were read.
    auto make = [&](const std::string& name) { write_file(dir + "/" + name, name + "\r\n"); };
    for (const char* folder : {"short", "trail", "1996", "1996/03", "1996/04", "1997", "1997/01", "2000", "hidden",
                               "hidden/hid", "hidden/shown"})
        std::filesystem::create_directory(utf8_path(dir + "/" + folder));
    // Their short names are BACKUP~1.LOG and 0316~1.LOG, or the like.
    for (const char* name : {"short/0316.log", "short/backup.logold", "short/0316.log~", "1996/04/b.log",
                             "1997/01/c.LOG", "1997/01/B.log", "1999", "hidden/seen.log", "hidden/zz.log",
                             "hidden/desktop.ini", "hidden/hid/h.log", "hidden/shown/s.log"})
        make(name);
    const TinyLog log;
    write_file(dir + "/1996/03/a.log", log.all());
    // Names the path's normal form would change, made through the form
    // that keeps them.
    std::string exact = "\\\\?\\" + dir + "\\trail\\";
    for (char& c : exact)
        if (c == '/') c = '\\';
    for (const char* name : {"x.log", "x.log.", "y.log "}) write_file(exact + name, std::string(name) + "\r\n");
    const bool marked = mark_hidden(dir + "/hidden/zz.log", false) && mark_hidden(dir + "/hidden/desktop.ini", true) &&
                        mark_hidden(dir + "/hidden/hid", false);

    // What -l writes for 1996/03/a.log, named as shown.
    auto listed = [&](const std::string& shown) {
        std::string out;
        for (const std::string& message : {log.first, log.second})
            out += shown + ":" + message.substr(0, message.find('\n') + 1);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    std::vector<Case> cases = {
        {"long names alone", {"-v", "short\\*.log"}, 0, "short/0316.log\r\n", ""},
        {"*.* fits every name, in order", {"-v", "short\\*.*"}, 0,
         "short/0316.log\r\nshort/0316.log~\r\nshort/backup.logold\r\n", ""},
        {"trailing dots and spaces kept", {"-v", "trail\\*"}, 0, "x.log\r\nx.log.\r\ny.log \r\n", ""},
        {"three levels, each sorted", {"-v", "19*\\*\\*.log"}, 0, log.all() + "1996/04/b.log\r\n1997/01/B.log\r\n1997/01/c.LOG\r\n",
         ""},
        {"two levels, typed parts between", {"-v", "199?\\0?\\b.log", "1996\\..\\19*\\01\\*"}, 0,
         "1996/04/b.log\r\n1997/01/B.log\r\n1997/01/B.log\r\n1997/01/c.LOG\r\n", ""},
        {"names shown as the pattern gives them", {"-v", "-l", "19*\\0?\\a.*", "19*/0?/A.LOG", ".\\1996/*\\a*"}, 0,
         listed("1996\\03\\a.log") + listed("1996/03/A.LOG") + listed(".\\1996/03\\a.log"), ""},
        {"nothing at the first level", {"-v", "20*\\*\\*.log"}, 3, "",
         said_about("input_open_error", "20*\\*\\*.log", "missing", Lang::ja)},
        {"nothing at a typed level", {"-v", "19*\\05\\*.log"}, 3, "",
         said_about("input_open_error", "19*\\05\\*.log", "missing", Lang::ja)},
        {"nothing at the last level", {"-v", "19*\\0?\\*.txt"}, 3, "",
         said_about("input_open_error", "19*\\0?\\*.txt", "missing", Lang::ja)},
    };
    if (marked)
        cases.push_back({"hidden and system files and folders left out", {"-v", "hidden\\*", "hidden\\*\\*"}, 0,
                         "hidden/seen.log\r\nhidden/shown/s.log\r\n", ""});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_kestorin(concat({"-o", "-"}, c.args), run_in(dir));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // The scratch folder's removal reaches names by their normal form, and
    // would never be rid of these.
    for (const char* name : {"x.log.", "y.log "}) std::filesystem::remove(utf8_path(exact + name));
    if (!marked) GTEST_SKIP() << "this file system keeps no hidden or system marks: checked without them";
#endif
}

// Every InFILE that fails is said, in the order given, before the run ends
// with nothing written: a few InFILEs checked in turn, thousands on several
// threads, whose failures may lie on any thread's share and outnumber what a
// thread keeps at once. The output among the inputs is said once, where it
// first stands.
TEST(ManyLogs, EveryFailureIsSaidInOrder) {
    struct Case {
        const char* what;
        int count;
        std::vector<std::pair<int, std::string>> bad;  // which InFILE, and what it is
    };
    std::vector<std::pair<int, std::string>> most;
    for (int i = 3; i < 1990; ++i)
        if (i % 5 != 0) most.emplace_back(i, i % 7 == 0 ? "folder" : "missing");
    std::vector<std::pair<int, std::string>> one_share;
    for (int i = 4; i < 2000; i += 8) one_share.emplace_back(i, "missing");
    const std::vector<Case> cases = {
        {"a missing one, a folder and the output", 40, {{3, "missing"}, {17, "folder"}, {18, OUT}, {39, "missing"}}},
        {"the output twice, then a missing one", 40, {{0, OUT}, {5, OUT}, {6, "missing"}}},
        {"one missing near the end", 2000, {{1999, "missing"}}},
        {"failures on every thread's turn, given out of order",
         2000,
         {{1007, "missing"}, {1006, "missing"}, {1005, "folder"}, {1004, "missing"}, {1009, "folder"}, {1003, "missing"}}},
        {"the output between missing ones", 2000, {{901, "missing"}, {1500, OUT}, {1501, "missing"}, {1502, OUT}}},
        {"most of them", 2000, most},
        {"every eighth: one thread's share", 2000, one_share},
    };
    const TinyLog log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = scratch_dir();
        write_file(dir + "/" + OUT, "old\r\n");
        std::vector<std::string> args = {"-v", "-o", OUT};
        std::string err;
        bool output_said = false;
        for (int i = 0; i < c.count; ++i) {
            const std::string name = std::to_string(i);
            std::string what = "log";
            for (const auto& [at, kind] : c.bad)
                if (at == i) what = kind;
            if (what == "log") write_file(dir + "/" + name, log.all());
            if (what == "folder") std::filesystem::create_directory(dir + "/" + name);
            args.push_back(what == OUT ? OUT : name);
            if (what == "missing" || what == "folder") err += said_about("input_open_error", name, what, Lang::ja);
            if (what == OUT && !output_said) err += said_about("output_open_error", OUT, "also_input", Lang::ja);
            output_said = output_said || what == OUT;
        }
        RunResult r = run_kestorin(args, run_in(dir));
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(r.err == err) << "the failures are not said each once, in order";
        EXPECT_EQ(read_file(dir + "/" + OUT), "old\r\n");
    }
}

// Hundreds of logs for -o, small ones and large ones (cut into segments) at
// the start, in the middle and at the end, standard input (holding stdin)
// among them; and their -v output, worked out apart. One log ends in a
// Shift-JIS lead byte left waiting and the next begins with a byte that
// would be its trail: under -8 each log is a stream of its own.
struct ManySmallAndLarge {
    std::string dir = scratch_dir();
    std::vector<std::string> names;
    std::string every;  // -v
    std::string stdin_log = dos("00001/00001 ABC01234  ぴよこ           標準入力から\n　本文\n");
#ifdef _WIN32
    // Each run is slow under wine; the check on several threads is tested apart.
    static constexpr int COUNT = 120;
#else
    static constexpr int COUNT = 700;
#endif
    static constexpr int STANDARD = COUNT / 3, LEAD = COUNT / 7;

    ManySmallAndLarge() {
        const TinyLog tiny;
        for (int k = 0; k < COUNT; ++k) {
            if (k == STANDARD) {
                names.push_back("-");
                every += stdin_log;
                continue;
            }
            std::string log;
            if (k == 0 || k == COUNT / 2 || k == COUNT - 1) {
                for (int m = 0; log.size() < 700 * 1024; ++m)
                    log += (m % 2 == 0 ? tiny.first : tiny.second) + "line " + std::to_string(m) + " of log " +
                           std::to_string(k) + (m % 3 == 0 ? "\r\n" : "\n");
            } else if (k % 97 == 0) {
                log = "";
            } else if (k == LEAD) {
                log = tiny.all() + "a lead byte at the end \x82";
            } else if (k == LEAD + 1) {
                log = "\xA0 would be its trail\r\n" + tiny.all();
            } else {
                log = (k % 2 == 0 ? tiny.all() : tiny.preamble + tiny.second + tiny.first) + "log " + std::to_string(k) +
                      (k % 5 == 0 ? "" : "\r\n");
            }
            const std::string name = std::to_string(k) + ".log";
            write_file(dir + "/" + name, log);
            names.push_back(name);
            every += log;
        }
    }
};

// -o over hundreds of small logs and a few large ones, read on several cores
// (and checked on several threads): the status, both streams and OutFILE
// are the run's on one processor, byte for byte, and under -v every byte of
// every log in order. (Windows has no one-processor run to compare with.)
TEST(ManyLogs, ManySmallAndLargeAsOnOneProcessor) {
    const ManySmallAndLarge logs;
    const std::vector<std::vector<std::string>> option_sets = {
        {"-v"}, {"-8", "-v"},
#ifndef _WIN32
        {"-d", "-u", sjis("ぴよこ")}, {"-l", "-u", "-x"}, {"-c", "-v"}, {"-t", "-k", "-?"},
#endif
    };
    for (const auto& opts : option_sets)
        for (const std::string& output : {OUT, std::string("-")}) {
            SCOPED_TRACE(show_args(opts) + " -o " + output);
            const std::vector<std::string> args = concat(concat(opts, {"-w", "-o", output}), logs.names);
            RunOptions options = run_in(logs.dir, logs.stdin_log);
            const RunResult many = run_kestorin(args, options);
            const std::string many_out = read_file(logs.dir + "/" + OUT);
            EXPECT_EQ(many.status, 0);
#ifndef _WIN32
            options.processors = 1;
            const RunResult one = run_kestorin(args, options);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(many.err, one.err);
            EXPECT_TRUE(many.out == one.out) << "standard output is not the one-pass bytes";
            EXPECT_TRUE(many_out == read_file(logs.dir + "/" + OUT)) << "OutFILE is not the one-pass bytes";
#endif
            const std::string& written = output == OUT ? many_out : many.out;
            if (opts.size() == 1) {
                EXPECT_TRUE(written == logs.every) << "-v did not write every log whole, in order";
            }
        }
}

// A run on one processor (the one-pass loop), then one on every processor,
// each with what it left in OutFILE.
struct OnePassAndCores {
    RunResult one, cores;
    std::string one_file, cores_file;
};

OnePassAndCores run_in_one_pass_and_on_cores(const std::vector<std::string>& args, RunOptions options,
                                             const std::string& dir) {
    OnePassAndCores r;
    options.processors = 1;
    r.one = run_kestorin(args, options);
    r.one_file = read_file(dir + "/" + OUT);
    options.processors = 0;
    r.cores = run_kestorin(args, options);
    r.cores_file = read_file(dir + "/" + OUT);
    return r;
}

// The status, both streams and OutFILE of the run on every processor are
// the one pass's, byte for byte.
void expect_as_one_pass(const OnePassAndCores& r) {
    EXPECT_EQ(r.cores.status, r.one.status);
    EXPECT_EQ(r.cores.err, r.one.err);
    EXPECT_TRUE(r.cores.out == r.one.out) << "standard output is not the one-pass bytes";
    EXPECT_TRUE(r.cores_file == r.one_file) << "OutFILE is not the one-pass bytes";
}

// A log that fails as it is read, among hundreds of small and large ones:
// the run stops there as one pass does, the logs before it written whole,
// its message said, status 3; the logs after it are not read.
TEST(ManyLogs, ABadLogAmongManyStopsWhereOnePassDoes) {
#ifdef _WIN32
    GTEST_SKIP() << "no file here opens and then fails to read";
#endif
    const ManySmallAndLarge logs;
    constexpr int BAD = ManySmallAndLarge::COUNT * 3 / 5;
    std::vector<std::string> names = logs.names;
    // Its own memory at address 0: a regular file that opens, and whose read fails.
    names[BAD] = "/proc/self/mem";
    std::string before;
    for (int k = 0; k < BAD; ++k)
        before += k == ManySmallAndLarge::STANDARD ? logs.stdin_log : read_file(logs.dir + "/" + names[k]);
    for (const auto& opts : {std::vector<std::string>{"-v"}, std::vector<std::string>{"-d", "-u", sjis("ぴよこ")}}) {
        SCOPED_TRACE(show_args(opts));
        const std::vector<std::string> args = concat(concat(opts, {"-w", "-o", OUT}), names);
        const OnePassAndCores r = run_in_one_pass_and_on_cores(args, run_in(logs.dir, logs.stdin_log), logs.dir);
        EXPECT_EQ(r.one.status, 3);
        EXPECT_EQ(r.one.err, said_about("input_read_error", "/proc/self/mem", "other", Lang::ja));
        expect_as_one_pass(r);
        if (opts.size() == 1) {
            EXPECT_TRUE(r.one_file == before) << "not the logs before the bad one, whole";
        }
    }
    // The output full among the small logs just before it (their output is
    // gathered on several cores): one pass stops at the failed write and
    // never reads the bad log, so only the write is said.
    RunOptions options = run_in(logs.dir, logs.stdin_log);
    options.file_size_limit = static_cast<long>(before.size()) - 64;
    const OnePassAndCores r =
        run_in_one_pass_and_on_cores(concat({"-v", "-w", "-o", OUT}, names), options, logs.dir);
    EXPECT_EQ(r.one.status, 3);
    EXPECT_EQ(r.one.err.find("/proc/self/mem"), std::string::npos) << r.one.err;
    expect_as_one_pass(r);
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
