// Option processing seen from outside: what each command line says on
// standard error, how it ends, and that a failing run leaves the files alone.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/e2e.h"

namespace {

// The runs are given this name and OUT as they stand, relative to the folder passed to run_in,
// while the checks join the same names to the scratch folder's path.
const std::string IN = "in.log";
const std::string OUT = "out.log";

// n pairs of the option and a distinct value: "-k", "k01", ...
std::vector<std::string> repeated(const std::string& option, int n, const char* format) {
    // The result is a flat list, option and value by turns, so it can go into a command line as it
    // is. Counting starts at 1: repeated("-k", 21, "k%02d") ends with "-k", "k21", one more than
    // the keyword table holds.
    std::vector<std::string> args;
    for (int i = 1; i <= n; ++i) {
        // The format must take exactly one int. The longest value made here, from "ABC%05d", is 8
        // characters; snprintf would cut a longer one at 31, and cut values might no longer be
        // distinct.
        char value[32];
        std::snprintf(value, sizeof value, format, i);
        args.insert(args.end(), {option, value});
    }
    return args;
}

// The same values as option-file lines.
std::string repeated_lines(const std::string& option, int n, const char* format) {
    std::string text;
    auto args = repeated(option, n, format);
    // The step of 2 goes from option to option. args[i + 1] is in range because repeated() appends
    // two strings at a time. "-k" and "k01" become the line "-k k01" with CR LF.
    for (std::size_t i = 0; i < args.size(); i += 2) text += args[i] + " " + args[i + 1] + "\r\n";
    return text;
}

// The banner follows the language and the encoding, while the three lines after it are fixed
// ASCII. Their numbers are the table sizes the cases below run into: the 31st ID, the 21st handle
// and the 21st keyword are refused.
std::string status_report(Lang lang, Text text = Text::cp932) {
    return said({"banner"}, lang, text) +
           "\nSearch ID max       :30"
           "\nSearch HANDLE max   :20"
           "\nSearch KEYWORD max  :20\n";
}

// The named messages, where "status_report" stands for the report of -s.
std::string expected_err(const std::vector<std::string>& names, Lang lang) {
    std::string text;
    // Each name goes to said() by itself so that the report can stand anywhere in the list; the
    // texts are joined in the order of the names. The report is made with its default encoding, so
    // a run with -8 can't be checked through this function.
    for (const auto& name : names) text += name == "status_report" ? status_report(lang) : said({name}, lang);
    return text;
}

// One run that must end before it filters anything. A case that passes "-f opts" needs non-empty
// opts, or the file isn't written and the run fails with file_not_found instead. The messages in
// says are compared in order, and an empty list means the run must end without a word on standard
// error.
struct Ending {
    const char* what;
    std::vector<std::string> args;  // in.log, out.log and opts are files of the scratch folder
    std::string opts;               // contents of opts, when not empty
    std::vector<std::string> says;
    int status;
};

// Every run here ends during option processing. Each one is made in both
// languages, and once with -w and an existing out.log (which must keep its
// bytes) and once without and no out.log (which must not appear).
TEST(Options, RunsThatEndBeforeReadingInput) {
    // What an unknown option says on the command line, with status 1. The same mistake inside an
    // option file gives illegal_option alone and status 2, and so does not use this list.
    const std::vector<std::string> unknown = {"banner", "illegal_option", "usage"};
    // The 21st keyword is one too many, and the -x after it is bait: if reading went on past the
    // full table, illegal_option would follow too_many_keywords in the output.
    const std::string full_keywords_file = repeated_lines("-k", 21, "k%02d") + "-x\r\n";
    // The statuses fall into groups: 1 for a bad command line, 2 for a full table or a failing
    // option file, 3 for a log that can't be opened, 255 for help and the report. A value left out
    // in an option file ends the run silently with 2, whereas an empty value on the command line,
    // as in -k "", lets it go on (see RunsThatGoOn).
    const std::vector<Ending> cases = {
        {"option joined to its value", {"-kfoo", IN, OUT}, "", {"illegal_option"}, 1},
        {"two switches in one argument", {"-vt", IN, OUT}, "", {"illegal_option"}, 1},
        {"dash and a two-byte character", {sjis("-ぴ"), IN, OUT}, "", {"illegal_option"}, 1},
        {"unknown option character", {"-x", IN, OUT}, "", unknown, 1},
        {"lone dash", {"-", IN, OUT}, "", unknown, 1},
        {"double dash", {"--", IN, OUT}, "", unknown, 1},
        {"dash and a one-byte katakana", {"-\xB1", IN, OUT}, "", unknown, 1},
        {"unknown option stops before -s", {"-v", "-x", "-s"}, "", unknown, 1},
        {"-k last", {"-k"}, "", {"illegal_command_line"}, 1},
        {"-I last", {"-v", "-I"}, "", {"illegal_command_line"}, 1},
        {"-u last", {"-d", "-u"}, "", {"illegal_command_line"}, 1},
        {"-F last", {"-F"}, "", {"illegal_command_line"}, 1},
        {"21st keyword", concat(repeated("-k", 21, "k%02d"), {IN, OUT}), "", {"too_many_keywords"}, 2},
        {"21st handle", concat(repeated("-u", 21, "u%02d"), {IN, OUT}), "", {"too_many_handles"}, 2},
        {"31st ID", concat(repeated("-i", 31, "ABC%05d"), {IN, OUT}), "", {"too_many_ids"}, 2},
        {"full table: no later option looked at", concat(repeated("-K", 21, "k%02d"), {"-x", "-s"}), "",
         {"too_many_keywords"}, 2},
        {"missing option file", {"-f", "missing.opt", IN, OUT}, "", {"file_not_found"}, 2},
        {"missing option file stops the run", {"-f", "missing.opt", "-x"}, "", {"file_not_found"}, 2},
        {"empty option file name", {"-f", "", IN, OUT}, "", {"file_not_found"}, 2},
        {"-f takes -s as its file name", {"-f", "-s", IN, OUT}, "", {"file_not_found"}, 2},
        {"file: unknown option after a good one", {"-f", "opts", IN, OUT}, "-v\r\n-q\r\n", {"illegal_option"}, 2},
        {"file: -f", {"-f", "opts", IN, OUT}, "-f other\r\n", {"illegal_option"}, 2},
        {"file: -s", {"-f", "opts", IN, OUT}, "-s\r\n", {"illegal_option"}, 2},
        {"file: -?", {"-f", "opts", IN, OUT}, "-?\r\n", {"illegal_option"}, 2},
        {"file: lone dash", {"-f", "opts", IN, OUT}, "-\r\n", {"illegal_option"}, 2},
        {"file: double dash", {"-f", "opts", IN, OUT}, "--v\r\n", {"illegal_option"}, 2},
        {"file: -u with blanks only", {"-f", "opts", IN, OUT}, "-u   \r\n", {}, 2},
        {"file: -i alone", {"-f", "opts", IN, OUT}, "-i\r\n", {}, 2},
        {"file: -K with a tab and a blank", {"-f", "opts", IN, OUT}, "-K\t \r\n", {}, 2},
        {"file: -k alone, LF only", {"-f", "opts", IN, OUT}, "-d\n-k\n", {}, 2},
        {"file: full table ends the file", {"-f", "opts", IN, OUT}, full_keywords_file, {"too_many_keywords"}, 2},
        {"file failure stops the command line", {"-f", "opts", "-x"}, "-q\r\n", {"illegal_option"}, 2},
        {"missing InFILE", {"missing.log", OUT}, "", {"input_open_error"}, 3},
        {"empty InFILE name", {"", OUT}, "", {"input_open_error"}, 3},
        // No start-up code may expand it to in.log.
        {"a wildcard names no file", {"in.*", OUT}, "", {"input_open_error"}, 3},
        {"OutFILE in a missing folder", {IN, "nowhere/out.log"}, "", {"output_open_error"}, 3},
        {"help", {"-?", IN, OUT}, "", {"banner", "usage"}, 255},
        {"help: later arguments not looked at", {"-k", "foo", "-?", "-x"}, "", {"banner", "usage"}, 255},
        {"status", {"-s", IN, OUT}, "", {"status_report"}, 255},
        {"status in capitals after good options", {"-v", "-k", "foo", "-S", IN, OUT}, "", {"status_report"}, 255},
        {"status: later arguments not looked at", {"-s", "-x"}, "", {"status_report"}, 255},
        {"a bad ID does not stop the run", {"-i", "bad", "-x", IN, OUT}, "",
         concat({"illegal_id"}, unknown), 1},
    };
    const std::string old = dos("前からある出力\n");
    const std::string log = TinyLog{}.all();
    for (const auto& c : cases) {
        for (Lang lang : {Lang::ja, Lang::en}) {
            for (bool overwrite : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + ", " + lang_name(lang) + (overwrite ? ", -w" : ""));
                // A folder for each of the four runs of a case: the check that out.log did not
                // appear would fail on a file left by the run with -w.
                std::string dir = scratch_dir();
                write_file(dir + "/" + IN, log);
                if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
                if (overwrite) write_file(dir + "/" + OUT, old);
                std::vector<std::string> args;
                // -e and -w go before the case's own arguments because options act in order. After
                // the failing option they would not be reached, and after the file names they
                // would be refused.
                if (lang == Lang::en) args.push_back("-e");
                if (overwrite) args.push_back("-w");
                args.insert(args.end(), c.args.begin(), c.args.end());

                // The log is on standard input too. A run that wrongly went on without file names,
                // such as one with -k alone, would have something to filter, and the check for
                // empty output could notice it.
                RunResult r = run_kestorin(args, run_in(dir, log));
                EXPECT_EQ(r.status, c.status);
                EXPECT_EQ(r.err, expected_err(c.says, lang));
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(read_file(dir + "/" + IN), log);
                // With -w the old bytes must survive even when InFILE can't be opened, so OutFILE
                // may not be emptied before the input is known to open.
                if (overwrite) EXPECT_EQ(read_file(dir + "/" + OUT), old);
                else EXPECT_FALSE(file_exists(dir + "/" + OUT));
            }
        }
    }
}

// A file argument that looks like an option, or one more than a run without
// -o takes, means the user meant something else: a glob that would write
// into the second log, an option typed after the names. Nothing is opened,
// created or changed, whatever -w and -8 say.
TEST(Options, FileNamesThatMeanSomethingElseAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> says;
        int status;
    };
    const std::vector<std::string> unknown = {"banner", "illegal_option", "usage"};
    // Without -o the first name is InFILE and the second OutFILE, so in "a.log b.log c.log" the
    // third is the extra one. An argument that looks like an option wins over that: in "a.log
    // b.log -w" the third argument is both, and option_after_file_name is the message. The list is
    // not const because the Windows cases are appended to it.
    std::vector<Case> cases = {
        {"a glob without -o", {"-d", "-i", "kde03141", "a.log", "b.log", "c.log"}, {"extra_file_argument"}, 1},
        {"an option after InFILE", {"-i", "kde03141", "copy.log", "-d"}, {"option_after_file_name"}, 1},
        {"an option after OutFILE", {"a.log", "out.log", "-w"}, {"option_after_file_name"}, 1},
        {"an option after an ignored name", {"a.log", "b.log", "c.log", "-v"}, {"option_after_file_name"}, 1},
        {"both: the option is the one said", {"a.log", "b.log", "-w"}, {"option_after_file_name"}, 1},
        {"an unknown option after the names", {"a.log", "-x"}, {"option_after_file_name"}, 1},
        {"an option after the InFILEs of -o", {"-o", "out.log", "a.log", "b.log", "-d"}, {"option_after_file_name"}, 1},
        {"a switch joined to text after the names", {"a.log", "-dv"}, {"option_after_file_name"}, 1},
        // What failed before the file names keeps its own message.
        {"an unknown option first", {"-x", "a.log", "b.log", "c.log"}, unknown, 1},
        {"a missing option file first", {"-f", "missing.opt", "a.log", "-d"}, {"file_not_found"}, 2},
        {"a bad ID is skipped, then the names", {"-i", "bad", "a.log", "b.log", "c.log"},
         {"illegal_id", "extra_file_argument"}, 1},
        {"help stops first", {"-?", "a.log", "b.log", "c.log"}, {"banner", "usage"}, 255},
        {"the report stops first", {"-s", "a.log", "-d"}, {"status_report"}, 255},
    };
#ifdef _WIN32
    // Switches as cmd's users type them: "/?" asks for help; "/" and one
    // character after the names is a switch, not a file at the drive's root.
    for (const Case& dos : std::vector<Case>{
             {"/? is -?", {"/?", "a.log"}, {"banner", "usage"}, 255},
             {"a DOS switch after InFILE", {"a.log", "/w"}, {"option_after_file_name"}, 1},
             {"a DOS switch after the InFILEs of -o", {"-o", "out.log", "a.log", "/v"}, {"option_after_file_name"}, 1},
             {"/? after the names", {"a.log", "/?"}, {"option_after_file_name"}, 1},
         })
        cases.push_back(dos);
#endif
    const TinyLog log;
    // This becomes b.log, the file a glob's second name would have overwritten. With bare LF and
    // no Ctrl-Z, a rewrite that added either would show in the byte comparison.
    const std::string lf_log = sjis("00001/00001 KDE03141  ねこ             夜\n　本文\n");  // no Ctrl-Z
    const std::string old = dos("前からある出力\n");
    // Each case is run eight times: with and without -8, in both languages, with and without -w.
    for (const auto& c : cases) {
        for (bool utf8 : {false, true}) {
            for (Lang lang : {Lang::ja, Lang::en}) {
                for (bool overwrite : {false, true}) {
                    SCOPED_TRACE(std::string(c.what) + ", " + lang_name(lang) + (utf8 ? ", -8" : "") +
                                 (overwrite ? ", -w" : ""));
                    std::string dir = scratch_dir();
                    for (const char* name : {"a.log", "copy.log", "c.log"}) write_file(dir + "/" + name, log.all());
                    write_file(dir + "/b.log", lf_log);
                    if (overwrite) write_file(dir + "/out.log", old);
                    std::vector<std::string> args;
                    // -8 has to come before the argument that fails, since it decides the encoding
                    // of the message expected below. A case's own arguments come last for the same
                    // reason.
                    if (utf8) args.push_back("-8");
                    if (lang == Lang::en) args.push_back("-e");
                    if (overwrite) args.push_back("-w");
                    RunResult r = run_kestorin(concat(args, c.args), run_in(dir, log.all()));
                    EXPECT_EQ(r.status, c.status);
                    std::string err;
                    // The same joining as in expected_err, written out here because the encoding
                    // has to follow -8.
                    for (const auto& name : c.says)
                        err += name == "status_report" ? status_report(lang, utf8 ? Text::utf8 : Text::cp932)
                                                       : said({name}, lang, utf8 ? Text::utf8 : Text::cp932);
                    EXPECT_EQ(r.err, err);
                    EXPECT_EQ(r.out, "");
                    for (const char* name : {"a.log", "copy.log", "c.log"}) EXPECT_EQ(read_file(dir + "/" + name), log.all());
                    EXPECT_EQ(read_file(dir + "/b.log"), lf_log);
                    if (overwrite) EXPECT_EQ(read_file(dir + "/out.log"), old);
                    else EXPECT_FALSE(file_exists(dir + "/out.log"));
                    // Taken as a plain name, the "-d" in "copy.log -d" would be OutFILE, and a
                    // file called -d would be left in the folder.
                    for (const char* name : {"-d", "-w", "-v", "-x", "-dv"}) EXPECT_FALSE(file_exists(dir + "/" + name));
#ifdef _WIN32
                    // The first two characters of the scratch path are taken as its drive, such as
                    // "C:", so this looks for C:/w, where "/w" would land if it were opened as
                    // OutFILE.
                    EXPECT_FALSE(file_exists(dir.substr(0, 2) + "/w"));
#endif
                }
            }
        }
    }
}

// The language is kept with each message, not with the run, because -e and -j can change it
// between two messages of one run.
struct Spoken {
    std::string name;
    Lang lang;
};

struct LanguageCase {
    std::vector<std::string> args;
    std::string opts;
    std::vector<Spoken> says;
    int status;
};

// A message uses the language set by the options before it.
TEST(Options, LanguageIsTheOneSetWhenAMessageIsWritten) {
    // Japanese is the language until an option changes it, and the last one read counts: "-E -J"
    // speaks Japanese. In "-x -e" the run ends at -x, before -e is seen. The setting passes both
    // ways between command line and option file: an -e inside opts governs a later command-line
    // error, and an -e before -f governs the file's first messages until its own -j.
    const std::vector<LanguageCase> cases = {
        {{"-e", "-x"}, "", {{"banner", Lang::en}, {"illegal_option", Lang::en}, {"usage", Lang::en}}, 1},
        {{"-x", "-e"}, "", {{"banner", Lang::ja}, {"illegal_option", Lang::ja}, {"usage", Lang::ja}}, 1},
        {{"-E", "-J", "-kfoo"}, "", {{"illegal_option", Lang::ja}}, 1},
        {{"-e", "-i", "bad", "-j", "-i", "bad"}, "", {{"illegal_id", Lang::en}, {"illegal_id", Lang::ja}}, 0},
        {{"-f", "opts", "-k"}, "-e\r\n", {{"illegal_command_line", Lang::en}}, 1},
        {{"-e", "-f", "opts"}, "-i bad\r\n-j\r\n-i bad\r\n-q\r\n",
         {{"illegal_id", Lang::en}, {"illegal_id", Lang::ja}, {"illegal_option", Lang::ja}}, 2},
        {{"-e", "-?"}, "", {{"banner", Lang::en}, {"usage", Lang::en}}, 255},
        // The report's labels are English whatever the language.
        {{"-e", "-j", "-s"}, "", {{"status_report", Lang::ja}}, 255},
        {{"-e", "-s"}, "", {{"status_report", Lang::en}}, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show_args(c.args) + " " + c.opts);
        std::string dir = scratch_dir();
        if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
        std::string expected;
        // expected_err takes one language for its whole list, so it is called once for each
        // message.
        for (const auto& s : c.says) expected += expected_err({s.name}, s.lang);
        // No log is passed in. The case with two bad IDs does get past its options and ends with
        // 0, and with nothing to read its output stays empty like the others'.
        RunResult r = run_kestorin(c.args, run_in(dir));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, expected);
        EXPECT_EQ(r.out, "");
    }
}

// There is no status field since these runs must all end with 0, even those that complain about an
// ID.
struct GoingOn {
    const char* what;
    std::vector<std::string> args;
    std::string opts;
    std::string out;                // standard output, from TinyLog's input
    std::vector<std::string> says;  // in Japanese
};

// Runs that reach the filter, with TinyLog on standard input.
TEST(Options, RunsThatGoOn) {
    const TinyLog log;
    // What -d and -v give together: both messages without the preamble. With no options the
    // preamble alone comes out, -d drops it, and -v by itself passes the whole log.
    const std::string messages = log.first + log.second;
    // Many outputs are chosen so that a misread option would show. In "-d -i -v" the -v is the
    // ID's value; taken as a switch, it would let both messages through. A bad ID after 30 good
    // ones gives illegal_id, not too_many_ids, so the form is checked before the room. In the
    // full-table cases the matching value comes last, in the 20th place. The long lines put -v
    // right after byte 1023: "-u ", six bytes of name and 1014 blanks make 1023, and a line split
    // there would turn -v into an option.
    const std::vector<GoingOn> cases = {
        {"no arguments", {}, "", log.preamble, {}},
        {"-u takes -x as its value", {"-u", "-x", "-d"}, "", log.second, {}},
        {"-k takes -? as its value", {"-k", "-?", "-d"}, "", log.second, {}},
        {"-i takes -v as its value", {"-d", "-i", "-v"}, "", "", {"illegal_id"}},
        {"capital letters", {"-D", "-U", sjis("ぴよこ")}, "", log.first, {}},
        {"-V", {"-V"}, "", log.all(), {}},
        {"ID folded to capitals", {"-d", "-I", "abc01234"}, "", log.first, {}},
        {"empty keyword adds nothing", {"-d", "-k", ""}, "", "", {}},
        {"empty handle adds nothing", {"-u", ""}, "", log.preamble, {}},
        // ソ and 表 end in 5C, a backslash in ASCII, which must not escape
        // the quote around the blank in a command line.
        {"a handle with a blank and trail bytes 5C", {"-u", sjis("ソ表 ソ表"), "-d"}, "", "", {}},
        {"empty ID is malformed", {"-d", "-i", ""}, "", "", {"illegal_id"}},
        {"malformed IDs skipped, the run goes on",
         {"-d", "-i", "ab001234", "-i", "ABC0123", "-i", "ABC012345", "-i", "ABC01234 ", "-i", " ABC01234", "-i",
          sjis("ＡＢＣ01234"), "-i", "xyz98765"},
         "", log.second, std::vector<std::string>(6, "illegal_id")},
        {"bad ID when the table is full", concat(repeated("-i", 30, "ABC%05d"), {"-i", "bad", "-d", "-u", "-x"}), "",
         log.second, {"illegal_id"}},
        {"20 keywords fit", concat(repeated("-k", 19, "k%02d"), {"-k", sjis("新作"), "-d"}), "", log.first, {}},
        {"20 handles fit", concat(repeated("-u", 19, "u%02d"), {"-u", "-x", "-d"}), "", log.second, {}},
        {"a handle is cut to 16 bytes", {"-d", "-u", sjis("ぴよこ          ここから先は切られる")}, "", log.first, {}},
        {"file: comments, blanks, CR LF",
         {"-f", "opts"}, dos("コメント\n\n -x\nx-\n-d\n-u  ぴよこ\n"), log.first, {}},
        {"file: value joined to the option", {"-f", "opts"}, dos("-uぴよこ\n-D\n"), log.first, {}},
        {"file: a switch ignores the rest of its line", {"-f", "opts"}, "-d\r\n-v and anything\r\n", messages, {}},
        {"file: LF only", {"-f", "opts"}, sjis("-d\n-u ぴよこ\n"), log.first, {}},
        {"file: Ctrl-Z ends it", {"-f", "opts"}, "-d\r\n\x1A-x\r\n", "", {}},
        {"file: last line without newline", {"-f", "opts"}, "-d\r\n-u -x", log.second, {}},
        {"file: trailing blanks stay in the value", {"-f", "opts"}, "-i ABC01234 \r\n-d\r\n", "", {"illegal_id"}},
        {"file: tab before a value that looks like an option", {"-f", "opts"}, "-k\t-?\r\n-d\r\n", log.second, {}},
        // A line past the 1023-byte rule is one line: what lies beyond is no option.
        {"file: -v behind a comment of 1023 bytes", {"-f", "opts"}, "#" + std::string(1022, '=') + "-v\r\n-d\r\n", "",
         {}},
        {"file: -v behind a handle pasted past the limit", {"-f", "opts"},
         "-d\r\n" + sjis("-u ぴよこ") + std::string(1014, ' ') + "-v\r\n", log.first, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratch_dir();
        if (!c.opts.empty()) write_file(dir + "/opts", c.opts);
        // The whole log goes in on standard input, as no case here names an InFILE; the expected
        // outputs are parts of this same text.
        RunResult r = run_kestorin(c.args, run_in(dir, log.all()));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        // A name repeated in says stands for a message written that many times, so the six
        // malformed IDs must give six messages, and an empty list means silence.
        EXPECT_EQ(r.err, said(c.says, Lang::ja));
    }
}

}  // namespace
