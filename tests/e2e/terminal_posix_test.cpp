// What a person at a terminal sees on standard error, beside what a script
// reading a pipe gets from the same run: the messages in the terminal's
// encoding, the line naming a file, and the hints after a run that found
// nothing it could have found.
#include <clocale>
#include <filesystem>

#include "e2e/e2e.h"

namespace {

const char* const UTF8_LOCALE = "C.UTF-8";

#define NEED_UTF8_LOCALE()                                                                   \
    if (!locale_exists(UTF8_LOCALE)) GTEST_SKIP() << "this system has no locale " << UTF8_LOCALE

// A folder with a small log, a log that a Ctrl-Z ends with much of it left
// (several joined), and a DOS log whose Ctrl-Z is its last byte.
struct Logs {
    TinyLog tiny;
    std::string dir = scratch_dir();
    Logs() {
        write_file(dir + "/in.log", tiny.all());
        write_file(dir + "/dos.log", tiny.all() + "\x1A");
        write_file(dir + "/joined.log", tiny.all() + "\x1A" + tiny.all() + std::string(5000 - tiny.all().size(), 'x'));
        std::filesystem::create_directory(dir + "/folder");
    }
};

// Whether this system has the locale (setlocale accepts it).
bool locale_exists(const char* name) {
    const std::string was = std::setlocale(LC_CTYPE, nullptr);
    const bool exists = std::setlocale(LC_CTYPE, name) != nullptr;
    std::setlocale(LC_CTYPE, was.c_str());
    return exists;
}

// A run in dir whose whole environment is the locale, with standard error
// on a terminal or a pipe.
RunOptions at(const std::string& dir, const char* locale, bool terminal = true) {
    RunOptions o;
    o.cwd = dir;
    o.environment = {std::string("LC_ALL=") + locale};
    o.error_on_terminal = terminal;
    return o;
}

const std::string STATUS_LINES = "\nSearch ID max       :30\nSearch HANDLE max   :20\nSearch KEYWORD max  :20\n";

// Every text on standard error is in UTF-8 at a terminal whose locale speaks
// it, and the catalogue's bytes at a C-locale terminal and on a pipe; the
// output is the same everywhere, and -8 still makes everything UTF-8.
TEST(Terminal, MessagesInTheTerminalsEncoding) {
    NEED_UTF8_LOCALE();
    const Logs logs;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> messages;
        Lang lang;
        int status;
        std::string tail = {};  // after the messages: the status report's lines
        bool minus_8 = false;   // UTF-8 wherever they go
    };
    const std::vector<Case> cases = {
        {{"-x"}, {"banner", "illegal_option", "usage"}, Lang::ja, 1},
        {{"-e", "-?"}, {"banner", "usage"}, Lang::en, 255},
        {{"-s"}, {"banner"}, Lang::ja, 255, STATUS_LINES},
        {{"-i", "bad", "-i", "ABC01234", "in.log"}, {"illegal_id"}, Lang::ja, 0},
        {{"-8", "-i", "bad", "-i", "ABC01234", "in.log"}, {"illegal_id"}, Lang::ja, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show_args(c.args));
        const RunResult utf8 = run_kestorin(c.args, at(logs.dir, UTF8_LOCALE));
        const RunResult plain = run_kestorin(c.args, at(logs.dir, "C"));
        const RunResult piped = run_kestorin(c.args, at(logs.dir, UTF8_LOCALE, false));
        const std::string in_utf8 = said(c.messages, c.lang, Text::utf8) + c.tail;
        const std::string in_cp932 = said(c.messages, c.lang, c.minus_8 ? Text::utf8 : Text::cp932) + c.tail;
        EXPECT_EQ(utf8.err, in_utf8);
        EXPECT_EQ(plain.err, in_cp932);
        EXPECT_EQ(piped.err, in_cp932);
        for (const RunResult* r : {&utf8, &plain, &piped}) EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(utf8.out, piped.out);
        EXPECT_EQ(plain.out, piped.out);
    }
    // The output stays the log's bytes at a UTF-8 terminal.
    const RunResult r = run_kestorin({"-d", "-i", "ABC01234", "in.log"}, at(logs.dir, UTF8_LOCALE));
    EXPECT_EQ(r.out, logs.tiny.first);
}

// At a terminal every message about a file is followed by the line naming
// it; on a pipe only in a run whose command line holds -o, before the -o
// too.
TEST(Terminal, FileMessagesNameTheFileAtATerminal) {
    NEED_UTF8_LOCALE();
    const Logs logs;
    struct Case {
        std::vector<std::string> args;
        std::string message, file, reason;
        int status;
        bool named_on_pipe = false;
    };
    const std::vector<Case> cases = {
        {{"missing.log"}, "input_open_error", "missing.log", "missing", 3},
        {{"in.log", "folder"}, "output_open_error", "folder", "folder", 3},
        {{"-f", "missing.opt", "in.log"}, "file_not_found", "missing.opt", "missing", 2},
        {{"-f", "missing.opt", "-o", "out.log", "in.log"}, "file_not_found", "missing.opt", "missing", 2, true},
        // "-o" as a keyword is no -o.
        {{"-k", "-o", "-f", "missing.opt", "in.log"}, "file_not_found", "missing.opt", "missing", 2},
        {{"-o", "out.log", "in.log", "folder"}, "input_open_error", "folder", "folder", 3, true},
    };
    for (const Case& c : cases) {
        for (Lang lang : {Lang::ja, Lang::en}) {
            const std::vector<std::string> args = concat(lang == Lang::en ? std::vector<std::string>{"-e"}
                                                                            : std::vector<std::string>{},
                                                         c.args);
            SCOPED_TRACE(show_args(args));
            const RunResult terminal = run_kestorin(args, at(logs.dir, UTF8_LOCALE));
            const RunResult plain = run_kestorin(args, at(logs.dir, "C"));
            const RunResult piped = run_kestorin(args, at(logs.dir, UTF8_LOCALE, false));
            EXPECT_EQ(terminal.err, said_about(c.message, c.file, c.reason, lang, Text::utf8));
            EXPECT_EQ(plain.err, said_about(c.message, c.file, c.reason, lang));
            EXPECT_EQ(piped.err, c.named_on_pipe ? said_about(c.message, c.file, c.reason, lang)
                                                 : said({c.message}, lang));
            for (const RunResult* r : {&terminal, &plain, &piped}) EXPECT_EQ(r->status, c.status);
        }
    }
}

// The hint about a log a Ctrl-Z ended, with its name and the bytes left.
std::string ctrl_z_hint(const std::string& name, long long unread, Lang lang, Text text) {
    std::string hint = said({"hint_ctrl_z"}, lang, text);
    hint.replace(hint.find("NAME"), 4, name);
    hint.replace(hint.find(" N "), 3, " " + std::to_string(unread) + " ");
    return hint;
}

// The hints come at a terminal only, after every other message of a run
// that ended with status 0, each for its own cause; none on a pipe.
TEST(Terminal, HintsAfterARunThatFoundNothingItCouldHave) {
    NEED_UTF8_LOCALE();
    const Logs logs;
    write_file(logs.dir + "/edge.log", logs.tiny.all() + "\x1A" + std::string(4096, 'x'));
    write_file(logs.dir + "/past_edge.log", logs.tiny.all() + "\x1A" + std::string(4097, 'x'));
    const std::string handle_utf8 = "ぴよこ";  // the first message's handle, typed at a UTF-8 terminal
    const std::string utf8_hint = said({"hint_utf8_criteria"}, Lang::ja, Text::utf8);
    const std::string no_criteria = said({"hint_no_criteria"}, Lang::ja, Text::utf8);
    const std::string joined = ctrl_z_hint("joined.log", 5000, Lang::ja, Text::utf8);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string hints;
        std::string stdin_file = {};
        std::string piped = {};  // what the same run writes to a pipe
    };
    const std::vector<Case> cases = {
        {"a UTF-8 handle before -8", {"-u", handle_utf8, "in.log"}, utf8_hint},
        {"a UTF-8 handle after -8", {"-8", "-u", "とおりすがり", "in.log"}, ""},
        {"a UTF-8 handle, but an ID selects", {"-u", handle_utf8, "-i", "ABC01234", "in.log"}, ""},
        {"an ASCII handle that selects nothing", {"-u", "nobody", "in.log"}, ""},
        {"-c without criteria", {"-c", "in.log"}, no_criteria},
        {"-l without criteria", {"-l", "in.log"}, no_criteria},
        {"-c -v", {"-c", "-v", "in.log"}, ""},
        {"-c with a criterion", {"-c", "-u", "nobody", "in.log"}, ""},
        {"a skipped ID is no criterion, and its message comes first", {"-i", "bad", "-l", "in.log"},
         said({"illegal_id"}, Lang::ja, Text::utf8) + no_criteria, "", said({"illegal_id"}, Lang::ja)},
        {"a log joined after a Ctrl-Z", {"joined.log"}, joined},
        {"a DOS log's last Ctrl-Z", {"dos.log"}, ""},
        {"4096 bytes after the Ctrl-Z", {"edge.log"}, ""},
        {"4097 bytes after the Ctrl-Z", {"past_edge.log"}, ctrl_z_hint("past_edge.log", 4097, Lang::ja, Text::utf8)},
        {"standard input has no name", {}, "", "joined.log"},
        {"the first such log of -o, once", {"-o", "-", "in.log", "joined.log", "past_edge.log"}, joined},
        {"two hints, in order", {"-u", handle_utf8, "-o", "-", "joined.log"}, utf8_hint + joined},
        {"a failed run has none", {"-v", "joined.log", "/dev/full"},
         said_about("output_write_error", "/dev/full", "disk_full", Lang::ja, Text::utf8), "",
         said({"output_write_error"}, Lang::ja)},
    };
    // In one pass and on several cores.
    for (const char* workers : {"KESTORIN_WORKERS=1", "KESTORIN_WORKERS=4"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + workers);
            RunOptions terminal = at(logs.dir, UTF8_LOCALE);
            terminal.environment.push_back(workers);
            if (!c.stdin_file.empty()) terminal.stdin_file = logs.dir + "/" + c.stdin_file;
            RunOptions piped = terminal;
            piped.error_on_terminal = false;
            const RunResult t = run_kestorin(c.args, terminal);
            const RunResult p = run_kestorin(c.args, piped);
            EXPECT_EQ(t.err, c.hints);
            EXPECT_EQ(t.status, p.status);
            EXPECT_EQ(p.err, c.piped);
            EXPECT_EQ(t.out, p.out);
        }
    }
    // In English, and in CP932 at a terminal of another character set.
    const RunResult english = run_kestorin({"-e", "-c", "joined.log"}, at(logs.dir, UTF8_LOCALE));
    EXPECT_EQ(english.err, said({"hint_no_criteria"}, Lang::en) + ctrl_z_hint("joined.log", 5000, Lang::en, Text::utf8));
    const RunResult plain = run_kestorin({"-c", "joined.log"}, at(logs.dir, "C"));
    EXPECT_EQ(plain.err, said({"hint_no_criteria"}, Lang::ja) + ctrl_z_hint("joined.log", 5000, Lang::ja, Text::cp932));
}

// A log large enough to be read on several cores: whether a header was
// selected, and where a Ctrl-Z ended it, come back from the segments in
// order; a header after the Ctrl-Z is no selection.
TEST(Terminal, HintsOfALargeLogReadOnSeveralCores) {
    NEED_UTF8_LOCALE();
    const Logs logs;
    std::string others;
    while (others.size() < 5 * 1024 * 1024) others += logs.tiny.second;
    const std::string tail = std::string(6000, 'x');
    write_file(logs.dir + "/large.log", others + logs.tiny.first);
    write_file(logs.dir + "/large_cut.log", others + "\x1A" + logs.tiny.first + tail);
    const std::string utf8_hint = said({"hint_utf8_criteria"}, Lang::ja, Text::utf8);
    const std::vector<std::string> criteria = {"-u", "ぴよこ", "-i", "ABC01234"};
    const long long unread = static_cast<long long>(logs.tiny.first.size() + tail.size());
    struct Case {
        std::vector<std::string> args;
        std::string hints;
    };
    const std::vector<Case> cases = {
        {{"-u", "ぴよこ", "large.log"}, utf8_hint},
        {concat(criteria, {"large.log"}), ""},
        {concat(criteria, {"large_cut.log"}), utf8_hint + ctrl_z_hint("large_cut.log", unread, Lang::ja, Text::utf8)},
    };
    for (const char* workers : {"KESTORIN_WORKERS=1", "KESTORIN_WORKERS=4"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(show_args(c.args) + workers);
            RunOptions o = at(logs.dir, UTF8_LOCALE);
            o.environment.push_back(workers);
            o.stdout_file = logs.dir + "/out";
            const RunResult r = run_kestorin(c.args, o);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, c.hints);
        }
    }
}

}  // namespace
