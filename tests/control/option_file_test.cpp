#include "control/option_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/option_table.h"
#include "control/run_settings.h"
#include "filter/criteria.h"
#include "messages/catalogue.h"
#include "support/files.h"
#include "support/sjis.h"
#include "support/tables.h"

namespace {

using namespace std::string_literals;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using Texts = std::vector<std::string>;

std::string english(MessageId id) { return std::string(catalogue_text(id, Language::english)); }

// What a message says now, in the current language and encoding.
std::string said_now(MessageId id) {
    CaptureStderr();
    emit_message(id);
    return GetCapturedStderr();
}

class OptionFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = scratch_dir() + "/options.txt";
        reset();
    }

    static void reset() {
        set_defaults();
        set_message_language(Language::english);
    }

    // Writes the option file and reads it back, catching standard error.
    bool apply(const std::string& bytes) {
        write_file(path_, bytes);
        CaptureStderr();
        bool ok = read_option_file(path_.c_str());
        err_ = GetCapturedStderr();
        return ok;
    }

    std::string path_;
    std::string err_;
};

TEST_F(OptionFile, ValuesOfCriteria) {
    struct Case {
        const char* what;
        std::string file;
        Texts keywords, handles, ids;
        std::string err = {};
    };
    std::string long_comment(1023, '=');
    long_comment[0] = '#';
    const Case cases[] = {
        {"lines not starting with '-' are ignored",
         sjis("# 検索条件\n\n  -k indented\nk no dash\n\t-u tab\n-k 会議\n"), {sjis("会議")}, {},
         {}},
        // "会議" is "meeting".
        {"leading blanks skipped, trailing blanks kept", sjis("-k \t 会議  \n"),
         {sjis("会議  ")}, {}, {}},
        {"blanks inside a value kept", sjis("-u 山田 太郎\n"), {}, {sjis("山田 太郎")}, {}},
        {"no blank needed after the option character", sjis("-kfoo\n-u\t山田\n"), {"foo"},
         {sjis("山田")}, {}},
        {"option characters in either case", "-K foo\n-U bar\n-I abc01234\n", {"foo"}, {"bar"},
         {"ABC01234"}},
        {"last line without newline", "-k foo\n-u bar", {"foo"}, {"bar"}, {}},
        {"CR LF lines give values without CR", sjis("-k foo\r\n-u 山田 \r\n-i ABC01234\r\n"),
         {"foo"}, {sjis("山田 ")}, {"ABC01234"}},
        {"Ctrl-Z ends the file", "-k foo\n\x1A-k bar\n", {"foo"}, {}, {}},
        {"Ctrl-Z ends the value", "-k foo\x1A" "bar\n-k baz\n", {"foo"}, {}, {}},
        {"a zero byte ends the value", "-k fo\0o\n-k bar\n"s, {"fo", "bar"}, {}, {}},
        {"values are cut to the slot width", "-u 0123456789abcdefXYZ\n", {},
         {"0123456789abcdef"}, {}},
        // A physical line is read in pieces of 1023 bytes; the pieces after
        // the first belong to it, and are neither options nor values.
        {"the rest of a cut comment is no option", long_comment + "-k tail\n-k next\n", {"next"}, {}, {}},
        {"the rest of a cut value is no option", "-k " + std::string(1020, 'x') + "-u tail\n-u next\n",
         {std::string(40, 'x')}, {"next"}, {}},
        {"a cut line ending at its newline", long_comment + "\n-k next\n", {"next"}, {}, {}},
        {"a long value is one piece, the rest ignored", "-k " + std::string(2000, 'x') + "\n",
         {std::string(40, 'x')}, {}, {}},
        {"a malformed ID is skipped and reading goes on", "-i AB123\n-k foo\n", {"foo"}, {}, {},
         english(MessageId::illegal_id)},
        {"an ID with a trailing blank is malformed", "-i ABC01234 \n-i XYZ00001\n", {}, {},
         {"XYZ00001"}, english(MessageId::illegal_id)},
        {"an empty file", "", {}, {}, {}},
    };
    for (const auto& c : cases) {
        reset();
        EXPECT_TRUE(apply(c.file)) << c.what;
        EXPECT_EQ(err_, c.err) << c.what;
        EXPECT_EQ(entries(search_tables.keywords), c.keywords) << c.what;
        EXPECT_EQ(entries(search_tables.handles), c.handles) << c.what;
        EXPECT_EQ(entries(search_tables.ids), c.ids) << c.what;
    }
}

TEST_F(OptionFile, Switches) {
    struct Case {
        std::string file;
        bool FilterSettings::*flag;
        bool value;
    };
    const Case cases[] = {
        {"-v\n", &FilterSettings::invert, true},
        {"-t\n", &FilterSettings::titles_always, true},
        {"-d\n", &FilterSettings::initial_display, false},
        {"-h\n", &FilterSettings::enable_home_party, true},
        {"-3\n", &FilterSettings::exclude_room3, true},
        {"-5\n", &FilterSettings::exclude_room5, true},
        {"-b\n", &FilterSettings::prompt_tracking, true},
        {"-m\n", &FilterSettings::enable_dated_listing, true},
        {"-V\n", &FilterSettings::invert, true},
        {"-D\n", &FilterSettings::initial_display, false},
        {"-M", &FilterSettings::enable_dated_listing, true},
        // A switch ignores the rest of its line.
        {"-v anything\n", &FilterSettings::invert, true},
        {"-tfoo\n", &FilterSettings::titles_always, true},
        {"-d\t-k keyword\n", &FilterSettings::initial_display, false},
        {"-h\r\n", &FilterSettings::enable_home_party, true},
    };
    for (const auto& c : cases) {
        reset();
        EXPECT_TRUE(apply(c.file)) << c.file;
        EXPECT_EQ(run_settings.filter.*(c.flag), c.value) << c.file;
        EXPECT_TRUE(entries(search_tables.keywords).empty()) << c.file;
        EXPECT_EQ(err_, "") << c.file;
    }

    reset();
    EXPECT_TRUE(apply("-W\n"));
    EXPECT_EQ(run_settings.output_mode, OutputMode::overwrite);

    reset();
    EXPECT_TRUE(apply("-j\n"));
    EXPECT_EQ(message_language(), Language::japanese);
}

// The language a file sets holds for the messages of its own later lines.
TEST_F(OptionFile, LanguageTakesEffectAtOnce) {
    set_message_language(Language::japanese);
    EXPECT_FALSE(apply("-e\n-x\n"));
    EXPECT_EQ(message_language(), Language::english);
    EXPECT_EQ(err_, english(MessageId::illegal_option));
}

// A failing line ends the file at once: the "-v" after it is never applied,
// while the "-t" before it stays.
TEST_F(OptionFile, FailingLines) {
    struct Case {
        const char* what;
        std::string line;
        const char* err;  // nullptr: no message
    };
    const std::string illegal = english(MessageId::illegal_option);
    const Case cases[] = {
        {"-k without value", "-k\n", nullptr},
        {"-u with blanks only", "-u   \n", nullptr},
        {"-i with a tab only", "-i\t\n", nullptr},
        {"-K with a blank only", "-K \n", nullptr},
        {"-k with CR LF only", "-k\r\n", nullptr},
        {"-f", "-f other.txt\n", illegal.c_str()},
        {"-F", "-F other.txt\n", illegal.c_str()},
        {"-s", "-s\n", illegal.c_str()},
        {"-?", "-?\n", illegal.c_str()},
        {"'-' alone", "-\n", illegal.c_str()},
        {"'--'", "--\n", illegal.c_str()},
        {"'--k' with a value", "--k foo\n", illegal.c_str()},
        {"unknown letter", "-x\n", illegal.c_str()},
        {"unknown digit", "-4\n", illegal.c_str()},
    };
    for (const auto& c : cases) {
        reset();
        EXPECT_FALSE(apply("-t\n" + c.line + "-v\n")) << c.what;
        EXPECT_EQ(err_, c.err ? c.err : "") << c.what;
        EXPECT_TRUE(run_settings.filter.titles_always) << c.what;
        EXPECT_FALSE(run_settings.filter.invert) << c.what;
    }
}

TEST_F(OptionFile, FailingLinesAtTheEndOfTheFile) {
    const std::pair<std::string, std::string> cases[] = {
        {"-k", ""},
        {"-u \t", ""},
        {"-", english(MessageId::illegal_option)},
    };
    for (const auto& [file, err] : cases) {
        reset();
        EXPECT_FALSE(apply(file)) << file;
        EXPECT_EQ(err_, err) << file;
    }
}

TEST_F(OptionFile, FullTableEndsTheFile) {
    std::string file;
    for (int i = 0; i < 21; ++i) file += "-k kw" + std::to_string(i) + "\n";
    file += "-v\n";
    EXPECT_FALSE(apply(file));
    EXPECT_EQ(err_, english(MessageId::too_many_keywords));
    EXPECT_EQ(entries(search_tables.keywords).size(), 20u);
    EXPECT_FALSE(run_settings.filter.invert);
}

// UTF-16 of a UTF-8 text with its byte-order mark, as an editor saves it.
std::string utf16(std::string_view utf8, bool big_endian) {
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    auto unit = [&](unsigned u) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    };
    for (std::size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        unsigned c = more == 0 ? b : b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) c = c << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += 1 + more;
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

// An editor's byte-order mark says the file is UTF-8 or UTF-16, with or
// without -8: the mark is no part of the first line, and the lines are read
// as UTF-8 (the JIS forms of input methods included). It holds for that
// file's lines only.
TEST_F(OptionFile, MarkedFilesAreUnicode) {
    const std::string text = "-v\r\n# 検索条件\r\n-u ぴよこ\r\n-k 〜ＭＳＸ\r\n-i abc01234\r\n-o 出力.log\r\n";
    const std::pair<const char*, std::string> files[] = {
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text},
        {"UTF-16 little-endian", utf16(text, false)},
        {"UTF-16 big-endian", utf16(text, true)},
        {"Shift-JIS, unmarked", sjis("-v\r\n# 検索条件\r\n-u ぴよこ\r\n-k ～ＭＳＸ\r\n-i abc01234\r\n") + "-o " +
#ifdef _WIN32
                                    sjis("出力.log") + "\r\n"},
#else
                                    "出力.log\r\n"},
#endif
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        reset();
        EXPECT_TRUE(apply(bytes));
        EXPECT_EQ(err_, "");
        EXPECT_TRUE(run_settings.filter.invert);
        EXPECT_EQ(entries(search_tables.handles), Texts{sjis("ぴよこ")});
        EXPECT_EQ(entries(search_tables.keywords), Texts{sjis("～ＭＳＸ")});
        EXPECT_EQ(entries(search_tables.ids), Texts{"ABC01234"});
        // Names are the file's UTF-8 here, and on Windows too.
        EXPECT_EQ(std::string(run_settings.output_file), "出力.log");
        // The mark changes nothing after the file: messages stay Shift-JIS.
        EXPECT_FALSE(run_settings.utf8);
        EXPECT_EQ(said_now(MessageId::illegal_id), std::string(catalogue_text(MessageId::illegal_id, Language::english)));
    }
}

TEST_F(OptionFile, MarkedFilesEdges) {
    struct Case {
        const char* what;
        std::string bytes;
        bool ok;
        std::string err;
        Texts keywords;
    };
    const std::string unconvertible = english(MessageId::unconvertible_criterion);
    const Case cases[] = {
        {"only the mark", "\xEF\xBB\xBF", true, "", {}},
        {"a UTF-16 mark only", "\xFF\xFE", true, "", {}},
        {"LF only, last line without one", utf16("-k 会議\n-k 山田", false), true, "", {sjis("会議"), sjis("山田")}},
        {"beyond Shift-JIS in UTF-16", utf16("-k 😀\r\n", false), false, unconvertible, {}},
        {"a lone surrogate", "\xFF\xFE-\0k\0 \0\x00\xD8\r\0\n\0"s, false, unconvertible, {}},
        {"an odd byte at the end is in a comment", utf16("-k a\r\n#", true) + "\x01", true, "", {"a"}},
        {"Ctrl-Z ends it", utf16("-k a\r\n\x1A-k b\r\n", false), true, "", {"a"}},
        {"a mark not first is text", "-k \xEF\xBB\xBF" + sjis("会"), true, "", {"\xEF\xBB\xBF" + sjis("会")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        EXPECT_EQ(apply(c.bytes), c.ok);
        EXPECT_EQ(err_, c.err);
        EXPECT_EQ(entries(search_tables.keywords), c.keywords);
    }
    // -8 in a marked file acts as ever: what follows is UTF-8 too.
    reset();
    EXPECT_TRUE(apply("\xEF\xBB\xBF-8\r\n-j\r\n"));
    EXPECT_TRUE(run_settings.utf8);
    EXPECT_EQ(said_now(MessageId::illegal_id), "\xEF\xBC\xA9\xEF\xBC\xA4\xE3\x81\x8C\xE7\x95\xB0\xE5\xB8\xB8\xE3\x81\xAA\xE3\x81\xAE\xE3\x81\xA7\xE7\x84\xA1\xE8\xA6\x96\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\n");
}

// A line longer than the 1023-byte rule allows is cut into pieces; a UTF-8
// one is cut at the end of its last whole character, so the value it holds
// converts as a Shift-JIS line's would, and the rest is a piece of its own.
TEST_F(OptionFile, LongUtf8LinesAreCutBetweenCharacters) {
    const std::string value(1018, 'x');
    const std::string utf8_line = "-k " + value + "ぴよ\r\n-u ぴよこ\r\n";  // ぴ spans bytes 1022 to 1024
    const std::string sjis_line = sjis(utf8_line);
    const std::pair<const char*, std::string> files[] = {
        {"Shift-JIS", sjis_line},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8_line},
        {"UTF-8 without a mark", utf8_line},
        {"UTF-16", utf16(utf8_line, false)},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        reset();
        EXPECT_TRUE(apply(bytes));
        EXPECT_EQ(err_, "");
        EXPECT_EQ(entries(search_tables.keywords), Texts{value.substr(0, 40)});
        EXPECT_EQ(entries(search_tables.handles), Texts{sjis("ぴよこ")});
    }
    // The rest of the line, wherever it was cut, is no option.
    for (std::size_t fill : {1019, 1020, 1021}) {
        const std::string text = "# " + std::string(fill, '=') + "ぴ-k tail\n-k next\n";
        for (const std::string& bytes : {"\xEF\xBB\xBF" + text, utf16(text, false)}) {
            reset();
            EXPECT_TRUE(apply(bytes)) << fill;
            EXPECT_EQ(entries(search_tables.keywords), Texts{"next"}) << fill;
        }
    }
}

// A file without a mark is UTF-8 when its bytes are well-formed UTF-8 with a
// character of three bytes or more, and Shift-JIS otherwise, whatever -8
// says: a Shift-JIS file after -8 selects what it always did.
TEST_F(OptionFile, UnmarkedFilesTellTheirEncodingByTheirBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        Texts keywords;
    };
    const std::string ascii_64k = "# " + std::string(64 * 1024, '=') + "\n";
    const Case cases[] = {
        {"UTF-8", "# 検索条件\r\n-k 会議\r\n", {sjis("会議")}},
        {"Shift-JIS", sjis("# 検索条件\r\n-k 会議\r\n"), {sjis("会議")}},
        // ﾎｱ in Shift-JIS is the bytes of α in UTF-8.
        {"Shift-JIS half-width kana that are well-formed UTF-8", sjis("-k ﾎｱ\r\n"), {"\xCE\xB1"}},
        {"ASCII alone", "-k abc\n", {"abc"}},
        {"UTF-8 beyond the bytes looked at is taken for Shift-JIS", ascii_64k + "-k 会議\n", {"会議"}},
        // The look ends inside the second 会: it is left out, not taken for broken UTF-8.
        {"a character cut where the look ends", "# 会" + std::string(64 * 1024 - 6, '=') + "会\n-k 会議\n",
         {sjis("会議")}},
    };
    for (const auto& c : cases) {
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (utf8 ? ", after -8" : ""));
            reset();
            if (utf8) {
                ASSERT_TRUE(start_utf8());
            }
            EXPECT_TRUE(apply(c.bytes));
            EXPECT_EQ(err_, "");
            EXPECT_EQ(entries(search_tables.keywords), c.keywords);
        }
    }
    // UTF-8 that Shift-JIS cannot hold is refused, as in a marked file.
    reset();
    EXPECT_FALSE(apply("-k 한국\n-v\n"));
    EXPECT_EQ(err_, english(MessageId::unconvertible_criterion));
    EXPECT_FALSE(run_settings.filter.invert);
}

TEST_F(OptionFile, UnreadableFiles) {
    const std::string dir = scratch_dir();
    for (const std::string& name : {dir + "/missing.txt", dir}) {
        reset();
        CaptureStderr();
        EXPECT_FALSE(read_option_file(name.c_str())) << name;
        EXPECT_EQ(GetCapturedStderr(), english(MessageId::file_not_found)) << name;
    }
}

}  // namespace
