// -8: criteria typed in UTF-8 select exactly what their Shift-JIS bytes
// select, the output is the default output converted to UTF-8, and what
// cannot be converted is refused before anything is read or written.
#include <gtest/gtest.h>

#include "e2e/e2e.h"
#include "support/cp932_reference.h"

namespace {

// Runs with the arguments as UTF-8 text.
RunOptions typed_in_utf8(RunOptions options = {}) {
    options.arguments_in_utf8 = true;
    return options;
}

const std::string SAMPLE = KESTORIN_SOURCE_DIR "/examples/sample.log";
const std::string MONTH = KESTORIN_SOURCE_DIR "/examples/1996-03/";

// The arguments with every criterion value in Shift-JIS, as a run without
// -8 takes them; file names and options stay as they are.
std::vector<std::string> in_cp932(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool value = i > 0 && (args[i - 1] == "-u" || args[i - 1] == "-k" || args[i - 1] == "-i");
        out.push_back(value ? sjis(args[i]) : args[i]);
    }
    return out;
}

TEST(Utf8, CriteriaSelectWhatTheirShiftJisSelects) {
    const std::vector<std::vector<std::string>> cases = {
        {"-d", "-u", "とおりすがり", SAMPLE},
        {"-d", "-u", "まんま", SAMPLE},
        {"-d", "-k", "ＭＳＸ", SAMPLE},
        {"-d", "-k", "春の新作", "-u", "ゲスト", SAMPLE},
        {"-d", "-h", "-k", "ホームパーティー", SAMPLE},
        {"-d", "-m", "-u", "山田", SAMPLE},
        {"-d", "-i", "kde03141", "-t", SAMPLE},
        {"-v", "-u", "ぴよこ", "-b", SAMPLE},
        // A criterion is cut to its slot after conversion: 17 bytes of
        // Shift-JIS, the handle's 16 and half a character.
        {"-d", "-u", "ねこまんま大好きです", SAMPLE},
        {"-d", "-k", "ｱｲｳ", "-u", "ぴよこ", SAMPLE},
        {"-d", "-h", "-i", "KDE03141", "-o", "-", MONTH + "03-09.log", MONTH + "03-16.log", MONTH + "03-23.log"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(show_args(args));
        RunResult plain = run_kestorin(in_cp932(args));
        RunResult utf8 = run_kestorin(concat({"-8"}, args), typed_in_utf8());
        EXPECT_EQ(plain.status, 0);
        EXPECT_EQ(utf8.status, 0);
        EXPECT_EQ(utf8.err, "");
        EXPECT_NE(plain.out, "");
        EXPECT_EQ(utf8.out, reference_utf8(plain.out).value_or("no UTF-8 form"));
    }
}

// An option file tells its encoding by a mark, or else by its bytes: the
// shipped Shift-JIS and marked UTF-8 examples, and a UTF-8 file saved
// without a mark, select the same messages with or without -8, which
// converts the output alone.
TEST(Utf8, OptionFilesTellTheirEncoding) {
    const std::string dir = scratch_dir();
    const std::string examples = KESTORIN_SOURCE_DIR "/examples/";
    write_file(dir + "/unmarked.opt", read_file(examples + "sample-utf8.opt").substr(3));
    RunResult plain = run_kestorin({"-f", examples + "sample.opt", SAMPLE}, run_in(dir));
    ASSERT_EQ(plain.status, 0);
    ASSERT_NE(plain.out, "");
    const std::string expected = reference_utf8(plain.out).value_or("no UTF-8 form");
    for (const std::string& file : {examples + "sample.opt", examples + "sample-utf8.opt", std::string("unmarked.opt")}) {
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(file + (utf8 ? " after -8" : ""));
            RunResult r = run_kestorin(concat(utf8 ? std::vector<std::string>{"-8"} : std::vector<std::string>{},
                                              {"-f", file, SAMPLE}),
                                       run_in(dir));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out, utf8 ? expected : plain.out);
        }
    }
#ifndef _WIN32
    // Before -8 a criterion is the bytes it was given (on Windows the command
    // line is Unicode text, whatever -8 says).
    RunResult before = run_kestorin({"-d", "-h", "-u", sjis("ぴよこ"), "-8", "-k", "ＭＳＸ", "-i", "xyz98765", SAMPLE});
    EXPECT_EQ(before.out, expected);
#endif
}

// A criterion of an option file that Shift-JIS cannot hold: message 13, and
// under -o the file and the line it stands on, each cut line one line.
TEST(Utf8, AnOptionFileLineThatCannotBeConverted) {
    const std::string dir = scratch_dir();
    write_file(dir + "/in.log", TinyLog{}.all());
    const std::string text = "# " + std::string(1500, '=') + "\r\n-v\r\n\r\n-k 한국\r\n";
    const std::vector<std::pair<const char*, std::string>> files = {
        {"unmarked", text},
        {"marked", "\xEF\xBB\xBF" + text},
    };
    for (const auto& [what, bytes] : files) {
        for (Lang lang : {Lang::ja, Lang::en}) {
            SCOPED_TRACE(std::string(what) + ", " + lang_name(lang));
            write_file(dir + "/opts", bytes);
            std::vector<std::string> args = {"-o", "-"};
            if (lang == Lang::en) args.push_back("-e");
            RunResult r = run_kestorin(concat(args, {"-f", "opts", "in.log"}), run_in(dir));
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.err, said_about("unconvertible_criterion", "opts:4", "no_shift_jis", lang));
            EXPECT_EQ(r.out, "");
        }
    }
}

// Bytes and pairs with no UTF-8 form become U+FFFD, line ends stay, and the
// rest converts as the platform's converter says; a stray lead byte does not
// swallow the newline after it.
TEST(Utf8, OutputIsTheDefaultOutputConverted) {
    using namespace std::string_literals;
    const std::vector<std::string> logs = {
        read_file(SAMPLE),
        dos("前置き\n") + "\x80\xA0\xFD\xFE\xFF\r\n" + "\x82\n" + "\x85\x40 unmapped pair\r\n" + "half\x82",
        sjis("①Ⅰ㈱～∥－￢\n") + "\xF0\x40 user-defined\n" + "lone \x81\r\n" + "\x1A" + "after the end",
    };
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-v"}, {}, {"-t", "-h", "-m"}, {"-b", "-d"}}) {
        for (std::size_t k = 0; k < logs.size(); ++k) {
            SCOPED_TRACE(show_args(args) + " on log " + std::to_string(k));
            RunResult plain = run_kestorin(args, run_in("", logs[k]));
            RunResult utf8 = run_kestorin(concat({"-8"}, args), run_in("", logs[k]));
            EXPECT_EQ(utf8.status, 0);
            EXPECT_EQ(utf8.err, "");
            EXPECT_EQ(utf8.out, reference_stream_utf8(plain.out));
            if (auto whole = reference_utf8(plain.out)) {
                EXPECT_EQ(utf8.out, *whole);
            }
        }
    }
    // Each log of -o ends its own stream: a lead byte at the end of one does
    // not pair with the first byte of the next.
    const std::string dir = scratch_dir();
    write_file(dir + "/a.log", "end\x82");
    write_file(dir + "/b.log", "\xA0 next\n");
    RunResult r = run_kestorin({"-8", "-v", "-o", "-", "a.log", "b.log"}, run_in(dir));
    EXPECT_EQ(r.out, "end\xEF\xBF\xBD\xEF\xBF\xBD next\n");
}

// A criterion that is no UTF-8, or holds a character Shift-JIS has no code
// for, ends the run at once: status 2, message 13 (in UTF-8, since -8 came
// first), nothing read, out.log untouched.
TEST(Utf8, CriteriaThatCannotBeConverted) {
    struct Value {
        const char* what;
        std::string bytes;
        bool unicode;  // a text Windows can hold, so it can be typed there
    };
    const std::vector<Value> values = {
        {"not UTF-8", "\xFF", false},
        {"a lone continuation byte", "ab\x80", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"a cut sequence", "\xE3\x81", false},
        {"an encoded surrogate", "\xED\xA0\x80", true},
        {"Latin with an accent", "café", true},
        {"Hangul", "한국", true},
        {"beyond the BMP", "😀", true},
        {"an en dash, beside the em dash taken for the horizontal bar", "\u2013", true},
    };
#ifdef _WIN32
    const bool bytes_typed = false;
#else
    const bool bytes_typed = true;
#endif
    for (const auto& [what, value, unicode] : values) {
        for (const char* option : {"-k", "-u", "-i"}) {
            for (Lang lang : {Lang::ja, Lang::en}) {
                for (bool in_file : {false, true}) {
                    if (!in_file && !unicode && !bytes_typed) continue;
                    SCOPED_TRACE(std::string(what) + " " + option + (in_file ? " in an option file" : "") + ", " +
                                 lang_name(lang));
                    std::string dir = scratch_dir();
                    write_file(dir + "/in.log", TinyLog{}.all());
                    write_file(dir + "/out.log", "old\r\n");
                    // Marked, so that the file is UTF-8 whatever its bytes.
                    write_file(dir + "/opts", "\xEF\xBB\xBF" + std::string(option) + " " + value + "\r\n-x\r\n");
                    std::vector<std::string> args = {"-8"};
                    if (lang == Lang::en) args.push_back("-e");
                    if (in_file) args.insert(args.end(), {"-f", "opts"});
                    else args.insert(args.end(), {option, value, "-x"});
                    args.insert(args.end(), {"in.log", "out.log"});
                    RunResult r = run_kestorin(args, typed_in_utf8(run_in(dir)));
                    EXPECT_EQ(r.status, 2);
                    EXPECT_EQ(r.err, said({"unconvertible_criterion"}, lang, Text::utf8));
                    EXPECT_EQ(read_file(dir + "/out.log"), "old\r\n");
                }
            }
        }
    }
}

// Input methods on Linux and macOS (and text converted from EUC-JP) type
// the JIS forms of seven characters that CP932 holds as others: each selects
// what the log's CP932 character selects, on the command line and in an
// option file alike.
TEST(Utf8, CriteriaAsInputMethodsTypeThem) {
    struct Form {
        const char* jis;     // as typed
        const char* cp932;   // the same character as CP932 maps it
    };
    const Form forms[] = {
        {"\u301C", "\uFF5E"}, {"\u2016", "\u2225"}, {"\u2212", "\uFF0D"}, {"\u2014", "\u2015"},
        {"\u00A2", "\uFFE0"}, {"\u00A3", "\uFFE1"}, {"\u00AC", "\uFFE2"},
    };
    std::string utf8_log;
    int n = 0;
    for (const Form& f : forms) {
        ++n;
        utf8_log += "0000" + std::to_string(n) + "/00007 ABC0123" + std::to_string(n) + "  ぴよこ           題" + f.cp932 +
                    "と本題\n　本文" + std::to_string(n) + "\n";
    }
    const std::string log = sjis(utf8_log);
    const std::string dir = scratch_dir();
    write_file(dir + "/in.log", log);
    for (const Form& f : forms) {
        SCOPED_TRACE(f.jis);
        RunResult plain = run_kestorin({"-d", "-k", sjis(f.cp932), "in.log"}, run_in(dir));
        ASSERT_EQ(plain.status, 0);
        ASSERT_NE(plain.out, "");
        const std::string expected = reference_utf8(plain.out).value_or("no UTF-8 form");
        RunResult typed = run_kestorin({"-8", "-d", "-k", f.jis, "in.log"}, typed_in_utf8(run_in(dir)));
        EXPECT_EQ(typed.status, 0);
        EXPECT_EQ(typed.err, "");
        EXPECT_EQ(typed.out, expected);
        write_file(dir + "/opts", std::string("-d\r\n-k 題") + f.jis + "と\r\n");
        RunResult from_file = run_kestorin({"-8", "-f", "opts", "in.log"}, run_in(dir));
        EXPECT_EQ(from_file.status, 0);
        EXPECT_EQ(from_file.out, expected);
    }
}

struct SpokenIn {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, Text>> says;
    int status;
};

// Messages follow -8 from where it stands; the report's labels are ASCII.
TEST(Utf8, MessagesInUtf8) {
    const std::vector<SpokenIn> cases = {
        {{"-i", "bad", "-8", "-i", "bad"}, {{"illegal_id", Text::cp932}, {"illegal_id", Text::utf8}}, 0},
        {{"-8", "-x"}, {{"banner", Text::utf8}, {"illegal_option", Text::utf8}, {"usage", Text::utf8}}, 1},
        {{"-8", "-?"}, {{"banner", Text::utf8}, {"usage", Text::utf8}}, 255},
        {{"-8", "-kfoo"}, {{"illegal_option", Text::utf8}}, 1},
        {{"-8", "missing.log"}, {{"input_open_error", Text::utf8}}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(show_args(c.args));
        std::string expected;
        for (const auto& [name, text] : c.says) expected += said({name}, Lang::ja, text);
        RunResult r = run_kestorin(c.args, typed_in_utf8(run_in(scratch_dir(), TinyLog{}.all())));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, expected);
    }
    RunResult report = run_kestorin({"-8", "-s"});
    EXPECT_EQ(report.err, said({"banner"}, Lang::ja, Text::utf8) +
                              "\nSearch ID max       :30\nSearch HANDLE max   :20\nSearch KEYWORD max  :20\n");
}

}  // namespace
