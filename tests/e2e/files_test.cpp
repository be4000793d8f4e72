// InFILE, OutFILE and the standard streams: where the output goes, which
// pairs of files are refused, and how devices, folders and broken pipes end.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>

#include "e2e/e2e.h"

namespace {

const std::string IN = "in.log";
const std::string OUT = "out.log";

struct Destination {
    const char* what;
    std::vector<std::string> args;
    std::string opts;                       // contents of opts, when not empty
    std::optional<std::string> out_before;  // out.log before the run
    std::string out_name;                   // the file that must hold out_after
    std::optional<std::string> out_after;   // nullopt: out_name must not exist
    std::string stdout_bytes;
};

TEST(Files, WhereTheOutputGoes) {
    const TinyLog log;
    const std::string old = dos("前からある出力\n");
    const std::vector<Destination> cases = {
        {"InFILE alone: standard output", {IN}, "", std::nullopt, OUT, std::nullopt, log.preamble},
        {"OutFILE created", {IN, OUT}, "", std::nullopt, OUT, log.preamble, ""},
        {"OutFILE appended to", {"-v", IN, OUT}, "", old, OUT, old + log.all(), ""},
        {"-w overwrites", {"-w", IN, OUT}, "", old, OUT, log.preamble, ""},
        {"-W creates", {"-W", IN, OUT}, "", std::nullopt, OUT, log.preamble, ""},
        {"-w from an option file", {"-f", "opts", IN, OUT}, "-w\r\n", old, OUT, log.preamble, ""},
        {"-w behind a comment of 1023 bytes is no option", {"-f", "opts", IN, OUT}, "#" + std::string(1022, '=') + "-w\r\n",
         old, OUT, old + log.preamble, ""},
        {"nothing selected: created empty", {"-d", IN, OUT}, "", std::nullopt, OUT, "", ""},
        {"nothing selected: appended to unchanged", {"-d", IN, OUT}, "", old, OUT, old, ""},
        {"a lone dash after InFILE is standard output", {IN, "-"}, "", std::nullopt, "-", std::nullopt, log.preamble},
        {"./- is the file named -", {IN, "./-"}, "", std::nullopt, "-", log.preamble, ""},
        {"no InFILE: standard output even with -w", {"-w"}, "", old, OUT, old, log.preamble},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratch_dir();
        write_file(dir + "/" + IN, log.all());
        if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
        if (c.out_before) write_file(dir + "/" + OUT, *c.out_before);
        RunResult r = run_kestorin(c.args, run_in(dir, log.all()));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.stdout_bytes);
        EXPECT_EQ(read_file(dir + "/" + IN), log.all());
        if (c.out_after) EXPECT_EQ(read_file(dir + "/" + c.out_name), *c.out_after);
        else EXPECT_FALSE(file_exists(dir + "/" + c.out_name));
    }
}

// -w is for a named OutFILE: standard output, even on a file, is only added to.
TEST(Files, StandardOutputIsNeverTruncated) {
    const TinyLog log;
    const std::string old = dos("前からある出力\n");
    std::string dir = scratch_dir();
    write_file(dir + "/" + IN, log.all());
    write_file(dir + "/" + OUT, old);
    RunOptions options = run_in(dir);
    options.stdout_file = dir + "/" + OUT;
    options.stdout_append = true;
    RunResult r = run_kestorin({"-w", IN}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir + "/" + OUT), old + log.preamble);
}

// A folder holding "log", a hard link "hard" and, where the system lets
// anyone make one, a symbolic link "sym" to it.
std::string linked_logs(const std::string& bytes) {
    std::string dir = scratch_dir();
    write_file(dir + "/log", bytes);
    std::filesystem::create_hard_link(dir + "/log", dir + "/hard");
#ifndef _WIN32
    std::filesystem::create_symlink("log", dir + "/sym");
#endif
    return dir;
}

struct SameFile {
    std::vector<std::string> args;
    bool stdin_is_log;
    bool stdout_appends_to_log;
};

// Reading a file into itself is refused before a byte is read or written,
// whichever way the two ends are named.
void expect_same_file_refused(const std::vector<SameFile>& cases) {
    const std::string log = TinyLog{}.all();
    for (const auto& c : cases) {
        for (Lang lang : {Lang::ja, Lang::en}) {
            SCOPED_TRACE(show_args(c.args) + (c.stdin_is_log ? " <log" : "") +
                         (c.stdout_appends_to_log ? " >>log " : " ") + lang_name(lang));
            std::string dir = linked_logs(log);
            RunOptions options = run_in(dir);
            if (c.stdin_is_log) options.stdin_file = dir + "/log";
            if (c.stdout_appends_to_log) {
                options.stdout_file = dir + "/log";
                options.stdout_append = true;
            }
            // -v: a run let through would write the whole log.
            std::vector<std::string> args = {"-v"};
            if (lang == Lang::en) args.push_back("-e");
            args.insert(args.end(), c.args.begin(), c.args.end());

            RunResult r = run_kestorin(args, options);
            EXPECT_EQ(r.status, 3);
            EXPECT_EQ(r.err, said({"output_open_error"}, lang));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(read_file(dir + "/log"), log);
        }
    }
}

TEST(Files, InputAndOutputTheSameFileAreRefused) {
    expect_same_file_refused({
        {{"log", "log"}, false, false},
        {{"-w", "log", "log"}, false, false},
        {{"log", "./log"}, false, false},
        {{"log", "hard"}, false, false},
        {{"-w", "hard", "log"}, false, false},
        {{"log"}, false, true},
        {{"-w", "hard"}, false, true},
        {{}, true, true},
        {{"-w"}, true, true},
        {{"-w", "log", "-"}, false, true},
    });
}

TEST(Files, SymbolicLinksToTheInputAreRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link on Windows needs a privilege that a test run does not have";
#endif
    expect_same_file_refused({
        {{"log", "sym"}, false, false},
        {{"-w", "sym", "log"}, false, false},
    });
}

// Only the input actually read counts: standard input left unread is no conflict.
TEST(Files, SameFileComparesTheStreamsActuallyUsed) {
    const TinyLog log;
    const std::string other = dos("別のログ\n");
    for (bool named_output : {false, true}) {
        SCOPED_TRACE(named_output ? "other.log log <log" : "other.log <log >>log");
        std::string dir = linked_logs(log.all());
        write_file(dir + "/other.log", other);
        RunOptions options = run_in(dir);
        options.stdin_file = dir + "/log";
        std::vector<std::string> args = {"-v", "other.log"};
        if (named_output) {
            args.push_back("log");
        } else {
            options.stdout_file = dir + "/log";
            options.stdout_append = true;
        }
        RunResult r = run_kestorin(args, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir + "/log"), log.all() + other);
    }
}

struct DosOutput {
    const char* what;
    std::vector<std::string> args;
    bool to_stdout;      // out.log is standard output, opened for appending
    std::string before;  // out.log before the run
    bool refused;
};

// An output that ends with Ctrl-Z is a DOS text file, most likely an original
// log: messages appended behind its end mark would be lost to every reader,
// and -w would destroy it. kestorin never writes a Ctrl-Z itself.
TEST(Files, DosTextFilesAreNeverWrittenTo) {
    const TinyLog log;
    const std::string dos_log = log.all() + "\x1A";
    const std::vector<DosOutput> cases = {
        {"OutFILE", {IN, OUT}, false, dos_log, true},
        {"OutFILE with -w", {"-w", IN, OUT}, false, dos_log, true},
        {"-o", {"-o", OUT, IN}, false, dos_log, true},
        {"-o with -w", {"-w", "-o", OUT, IN}, false, dos_log, true},
        {"a file of one Ctrl-Z", {IN, OUT}, false, "\x1A", true},
        {"standard output", {IN}, true, dos_log, true},
        {"standard output with -w", {"-w", IN}, true, dos_log, true},
        {"-o - on standard output", {"-o", "-", IN}, true, dos_log, true},
        {"standard input into standard output", {}, true, dos_log, true},
        // The end mark need not be the last byte: editors and copies put
        // a line end or padding after it.
        {"a Ctrl-Z and CR LF", {IN, OUT}, false, dos_log + "\r\n", true},
        {"a Ctrl-Z and CR LF, -w", {"-w", IN, OUT}, false, dos_log + "\r\n", true},
        {"a Ctrl-Z and NUL padding", {"-o", OUT, IN}, false, dos_log + std::string(100, '\0'), true},
        {"a Ctrl-Z inside the last line, standard output", {IN}, true, "a\x1A" "b\r\n", true},
        {"a Ctrl-Z 64 KiB from the end", {IN, OUT}, false, std::string(1, '\x1A') + std::string(65535, 'x'), true},
        {"a Ctrl-Z 64 KiB and a byte from the end", {IN, OUT}, false, std::string(1, '\x1A') + std::string(65536, 'x'), false},
        {"a Ctrl-Z far back, -w", {"-w", IN, OUT}, false, dos_log + std::string(200000, 'y'), false},
        {"an empty file", {"-o", OUT, IN}, false, "", false},
    };
    for (const auto& c : cases) {
        for (Lang lang : {Lang::ja, Lang::en}) {
            SCOPED_TRACE(std::string(c.what) + ", " + lang_name(lang));
            std::string dir = scratch_dir();
            write_file(dir + "/" + IN, log.all());
            write_file(dir + "/" + OUT, c.before);
            RunOptions options = run_in(dir, log.all());
            if (c.to_stdout) {
                options.stdout_file = dir + "/" + OUT;
                options.stdout_append = true;
            }
            std::vector<std::string> args = {"-v"};
            if (lang == Lang::en) args.push_back("-e");
            args.insert(args.end(), c.args.begin(), c.args.end());
            RunResult r = run_kestorin(args, options);
            bool rewritten = !c.to_stdout && c.args[0] == "-w";
            EXPECT_EQ(r.status, c.refused ? 3 : 0);
            // -o names the file and says why.
            auto o = std::find(c.args.begin(), c.args.end(), "-o");
            std::string err = !c.refused           ? ""
                              : o != c.args.end() ? said_about("output_open_error", *(o + 1), "dos_text", lang)
                                                  : said({"output_open_error"}, lang);
            EXPECT_EQ(r.err, err);
            EXPECT_EQ(read_file(dir + "/" + OUT), c.refused ? c.before : (rewritten ? "" : c.before) + log.all());
            EXPECT_EQ(read_file(dir + "/" + IN), log.all());
        }
    }
}

// The guard holds when the system is tight: short of descriptors, of the
// right to read the output, or of /proc. An output whose end cannot be read
// is refused like a DOS text file (unless it is empty), and -w empties
// nothing before the input is open.
TEST(Files, DosGuardFailsClosed) {
#ifdef _WIN32
    GTEST_SKIP() << "descriptor limits, users and /proc are POSIX";
#else
    const TinyLog log;
    const std::string dos_log = log.all() + "\x1A";
    const std::string plain = dos("前からある出力\n");
    const std::vector<std::vector<std::string>> forms = {
        {"-w", "-v", IN, OUT}, {"-v", IN, OUT}, {"-w", "-v", "-o", OUT, IN}, {"-v", "-o", OUT, IN}, {"-v", IN}};
    // Short of descriptors: a DOS log is never written to, a plain output
    // either gets exactly its messages or stays as it was. An emulator holds
    // descriptors of its own, so there the limits say nothing of the program.
    if (KESTORIN_BINARY_EMULATED) std::cout << "[ SKIPPED  ] descriptor limits: the program runs under an emulator\n";
    for (int most = 3; most <= 6 && !KESTORIN_BINARY_EMULATED; ++most) {
        for (const auto& args : forms) {
            for (const std::string& before : {dos_log, plain}) {
                SCOPED_TRACE(show_args(args) + " at most " + std::to_string(most) + " descriptors" +
                             (before == dos_log ? ", DOS log" : ""));
                std::string dir = scratch_dir();
                write_file(dir + "/" + IN, log.all());
                write_file(dir + "/" + OUT, before);
                RunOptions options = run_in(dir);
                options.open_file_limit = most;
                if (args.size() == 2) {
                    options.stdout_file = dir + "/" + OUT;
                    options.stdout_append = true;
                }
                RunResult r = run_kestorin(args, options);
                const std::string after = read_file(dir + "/" + OUT);
                if (most == 3 && r.status == 127) {
                    // Three descriptors leave none for the loader of a
                    // dynamically linked program: it never starts.
                    EXPECT_EQ(after, before);
                } else if (before == dos_log) {
                    EXPECT_EQ(r.status, 3);
                    EXPECT_EQ(after, dos_log);
                } else if (r.status == 0) {
                    std::string expected = args[0] == "-w" ? std::string() : plain;
                    expected += log.all();
                    EXPECT_EQ(after, expected);
                } else {
                    EXPECT_EQ(r.status, 3);
                    EXPECT_EQ(after, plain);
                }
            }
        }
    }
    // Written but not read (a drop folder, mode 222): a non-empty output
    // cannot be told from an original log and is left alone; an empty one
    // has nothing to hide.
    if (!unprivileged_runs_possible()) {
        std::cout << "[ SKIPPED  ] a write-only output: the user nobody cannot reach the binary\n";
    } else {
        for (const auto& args : forms) {
            if (args.size() == 2) continue;
            for (const std::string& before : {dos_log, plain, std::string()}) {
                SCOPED_TRACE(show_args(args) + ", write-only, " + std::to_string(before.size()) + " bytes");
                std::string dir = scratch_dir();
                std::filesystem::permissions(dir, std::filesystem::perms::all);
                write_file(dir + "/" + IN, log.all());
                write_file(dir + "/" + OUT, before);
                std::filesystem::permissions(dir + "/" + OUT, std::filesystem::perms::owner_write |
                                                                  std::filesystem::perms::group_write |
                                                                  std::filesystem::perms::others_write);
                RunOptions options = run_in(dir);
                options.unprivileged = true;
                RunResult r = run_kestorin(args, options);
                std::filesystem::permissions(dir + "/" + OUT, std::filesystem::perms::owner_all);
                if (before.empty()) {
                    EXPECT_EQ(r.status, 0);
                    EXPECT_EQ(read_file(dir + "/" + OUT), log.all());
                } else {
                    const bool named = std::find(args.begin(), args.end(), "-o") != args.end();
                    EXPECT_EQ(r.status, 3);
                    EXPECT_EQ(r.err, named ? said_about("output_open_error", OUT, "unchecked", Lang::ja)
                                           : said({"output_open_error"}, Lang::ja));
                    EXPECT_EQ(read_file(dir + "/" + OUT), before);
                }
            }
        }
    }
    // >> where /proc is not mounted: standard output's end can only be read
    // through its own descriptor, which the shell opened for writing only.
    std::string why_not;
    if (!runs_without_proc_possible(why_not)) {
        std::cout << "[ SKIPPED  ] >> without /proc: " << why_not << "\n";
    } else {
        for (const std::string& before : {dos_log, plain, std::string()}) {
            SCOPED_TRACE(">> without /proc, " + std::to_string(before.size()) + " bytes");
            std::string dir = scratch_dir();
            write_file(dir + "/" + IN, log.all());
            write_file(dir + "/" + OUT, before);
            RunOptions options = run_in(dir);
            options.without_proc = true;
            options.stdout_file = dir + "/" + OUT;
            options.stdout_append = true;
            RunResult r = run_kestorin({"-v", IN}, options);
            EXPECT_EQ(r.status, before.empty() ? 0 : 3);
            EXPECT_EQ(read_file(dir + "/" + OUT), before.empty() ? log.all() : before);
            // Named, the output is opened to be read as well.
            write_file(dir + "/named.log", before);
            RunResult named = run_kestorin({"-v", IN, "named.log"}, options);
            EXPECT_EQ(named.status, before == dos_log ? 3 : 0);
            EXPECT_EQ(read_file(dir + "/named.log"), before == dos_log ? before : before + log.all());
        }
    }
#endif
}

struct Outcome {
    std::vector<std::string> args;
    std::vector<std::string> says;
    int status;
};

// The refusal belongs to the opening of the output; earlier outcomes stand.
TEST(Files, SameFileKeepsEarlierOutcomes) {
    const std::vector<Outcome> cases = {
        {{"-x", "log", "log"}, {"banner", "illegal_option", "usage"}, 1},
        {{"-f", "missing.opt", "log", "log"}, {"file_not_found"}, 2},
        {{"-?", "log", "log"}, {"banner", "usage"}, 255},
        {{"missing.log", "log"}, {"input_open_error"}, 3},
        // A new OutFILE is no conflict, and the null device is no regular file.
        {{"-v", "log", "new.log"}, {}, 0},
        {{"-v", NULL_DEVICE, NULL_DEVICE}, {}, 0},
    };
    const std::string log = TinyLog{}.all();
    for (const auto& c : cases) {
        SCOPED_TRACE(show_args(c.args));
        std::string dir = linked_logs(log);
        RunResult r = run_kestorin(c.args, run_in(dir));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, said(c.says, Lang::ja));
        EXPECT_EQ(read_file(dir + "/log"), log);
    }
}

struct Special {
    const char* what;
    std::vector<std::string> args;
    std::string stdin_file;   // "dir" stands for a folder
    std::string stdout_file;
    bool broken_pipe;
    bool ignore_sigpipe;
    std::vector<std::string> says;
    int status;  // -1: ended by SIGPIPE
};

void expect_endings(const std::vector<Special>& cases) {
    const std::string log = TinyLog{}.all();
    for (const auto& c : cases) {
        for (Lang lang : {Lang::ja, Lang::en}) {
            SCOPED_TRACE(std::string(c.what) + ", " + lang_name(lang));
            std::string dir = scratch_dir();
            write_file(dir + "/" + IN, log);
            std::filesystem::create_directory(dir + "/dir");
            RunOptions options = run_in(dir);
            if (!c.stdin_file.empty()) options.stdin_file = c.stdin_file == "dir" ? dir + "/dir" : c.stdin_file;
            options.stdout_file = c.stdout_file;
            options.stdout_broken_pipe = c.broken_pipe;
            options.ignore_sigpipe = c.ignore_sigpipe;
            std::vector<std::string> args;
            if (lang == Lang::en) args.push_back("-e");
            args.insert(args.end(), c.args.begin(), c.args.end());

            RunResult r = run_kestorin(args, options);
            std::vector<std::string> says = c.says;
#ifdef _WIN32
            // Windows has no SIGPIPE: a pipe nobody reads fails the write.
            if (c.status < 0) {
                EXPECT_EQ(r.signal, 0);
                EXPECT_EQ(r.status, 3);
                says = {"output_write_error"};
            }
#else
            if (c.status < 0) {
                EXPECT_EQ(r.signal, SIGPIPE);
            }
#endif
            if (c.status >= 0) {
                EXPECT_EQ(r.signal, 0);
                EXPECT_EQ(r.status, c.status);
            }
            EXPECT_EQ(r.err, said(says, lang));
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(read_file(dir + "/" + IN), log);
        }
    }
}

TEST(Files, DevicesFoldersAndBrokenPipes) {
    const std::string null = NULL_DEVICE;
    expect_endings({
        {"null device on both sides", {"-v", null, null}, "", "", false, false, {}, 0},
        {"-w on the null device", {"-w", "-v", IN, null}, "", "", false, false, {}, 0},
        {"standard streams on the null device", {"-v"}, null, null, false, false, {}, 0},
        {"folder as InFILE", {"dir"}, "", "", false, false, {"input_open_error"}, 3},
        {"folder as standard input", {"-v"}, "dir", "", false, false, {"input_read_error"}, 3},
        {"folder as option file", {"-f", "dir"}, "", "", false, false, {"file_not_found"}, 2},
        {"folder as OutFILE", {IN, "dir"}, "", "", false, false, {"output_open_error"}, 3},
        {"broken pipe, SIGPIPE ignored", {"-v", IN}, "", "", true, true, {"output_write_error"}, 3},
        {"broken pipe, SIGPIPE as usual", {"-v", IN}, "", "", true, false, {}, -1},
        {"nothing written to a broken pipe", {"-d", IN}, "", "", true, true, {}, 0},
    });
}

TEST(Files, FullDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no device that is always full";
#endif
    expect_endings({
        {"/dev/full as OutFILE", {"-v", IN, "/dev/full"}, "", "", false, false, {"output_write_error"}, 3},
        {"/dev/full as OutFILE with -w", {"-w", IN, "/dev/full"}, "", "", false, false, {"output_write_error"}, 3},
        {"/dev/full as standard output", {"-v", IN}, "", "/dev/full", false, false, {"output_write_error"}, 3},
        {"nothing written to /dev/full", {"-d", IN, "/dev/full"}, "", "", false, false, {}, 0},
        {"empty input to /dev/full", {"-v", "/dev/null", "/dev/full"}, "", "", false, false, {}, 0},
    });
}

}  // namespace
