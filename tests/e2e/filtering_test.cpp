// Which lines come out, byte for byte: the sample log under each selection,
// then small inputs for line ends, Ctrl-Z, zero bytes, title blocks and long
// lines, then large inputs.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "e2e/e2e.h"

namespace {

using namespace std::string_literals;

const std::string SAMPLE = KESTORIN_SOURCE_DIR "/examples/sample.log";

// The sample's lines, each with its CR LF; the Ctrl-Z after them is dropped.
std::vector<std::string> sample_lines() {
    std::string text = read_file(SAMPLE);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end + 2 - start));
    EXPECT_EQ(text.substr(start), "\x1A");
    return lines;
}

// "1-4 9 T": lines 1 to 4 and line 9 of the sample (counting from 1), and
// the three newlines that close a title block.
std::string sample_output(const std::vector<std::string>& lines, const std::string& picks) {
    std::istringstream in(picks);
    std::string out;
    for (std::string pick; in >> pick;) {
        if (pick == "T") {
            out += "\r\n\r\n\r\n";
            continue;
        }
        std::size_t dash = pick.find('-');
        int first = std::stoi(pick.substr(0, dash));
        int last = dash == std::string::npos ? first : std::stoi(pick.substr(dash + 1));
        for (int n = first; n <= last; ++n) out += lines.at(static_cast<std::size_t>(n - 1));
    }
    return out;
}

struct SampleCase {
    std::vector<std::string> args;  // UTF-8; turned into CP932 before the run
    const char* picks;
};

// The sample log, by line:
//    1- 2  text before the first header
//    3- 4  room heading, MES prompt
//    5     room5 ABC01234 ぴよこ 「春の新作ゲームについて」, body 6-8
//    9     room5 KDE03141 ねこまんま大好き (16 bytes) 「Re: 春の新作…」, body 10
//   11     room5 ******** ゲスト, body 12
//   13     CCS prompt
//   14-15  room heading, MES prompt
//   16     room3 QRS55555 とおりすがり 「古いＭＳＸの話」, body 17
//   18     room3 ******** ななしさん 「Re: 古いＭＳＸの話」, body 19
//   20     full-width ＞ prompt, then the Home Party heading 21
//   22     home party HPA00777 「ホームパーティーへようこそ」, body 23
//   24     home party KDE03141 「おじゃまします」, body 25-26
//   27-28  dated listing: ぴよこ ABC01234, 山田たろう XYZ98765; 29 closing line
TEST(Filtering, SampleLog) {
    const std::vector<SampleCase> cases = {
        {{}, "1-4"},
        {{"-d"}, ""},
        {{"-v"}, "1-29"},
        {{"-5", "-3"}, "1-29"},
        {{"-u", "ぴよこ"}, "1-8"},
        {{"-d", "-i", "abc01234"}, "5-8"},
        {{"-d", "-k", "春の新作"}, "5-10"},
        {{"-d", "-u", "ねこまんま大好き"}, "9-10"},
        {{"-d", "-u", "まんま"}, "9-10"},
        {{"-d", "-u", "ななし"}, "18-29"},
        {{"-d", "-k", "ＭＳＸ"}, "16-29"},
        {{"-d", "-i", "QRS55555"}, "16-17"},
        {{"-d", "-v", "-i", "ABC01234"}, "9-29"},
        {{"-d", "-i", "QRS55555", "-u", "ぴよこ", "-k", "伏せ"}, "5-8 11-17"},
        {{"-d", "-3", "-i", "QRS55555"}, ""},
        {{"-d", "-3", "-u", "ゲスト"}, "11-29"},
        {{"-5"}, "1-15"},
        {{"-d", "-5", "-u", "ぴよこ"}, ""},
        {{"-d", "-h", "-k", "ＭＳＸ"}, "16-21"},
        {{"-d", "-h", "-i", "HPA00777"}, "22-23"},
        {{"-d", "-h", "-i", "KDE03141"}, "9-10 24-29"},
        {{"-d", "-i", "KDE03141"}, "9-10"},
        {{"-d", "-h", "-u", "ねこまんま"}, "9-10"},
        {{"-d", "-h", "-k", "おじゃま"}, "24-29"},
        {{"-d", "-m", "-u", "山田"}, "28-29"},
        {{"-d", "-m", "-i", "ABC01234"}, "5-8 27"},
        {{"-t"}, "1-4 5 6 T 9 10 T 11 12 T 16 17 T 18 19 T"},
        {{"-d", "-t", "-u", "ぴよこ"}, "5-8 9 10 T 11 12 T 16 17 T 18 19 T"},
        {{"-d", "-t", "-h", "-u", "ぴよこ"}, "5-8 9 10 T 11 12 T 16 17 T 18 19 T 22 T 24 T"},
        // Line 28 is taken unexamined as the second line of 27's title block.
        {{"-d", "-t", "-m", "-u", "山田"}, "5 6 T 9 10 T 11 12 T 16 17 T 18 19 T 27 28 T"},
        {{"-d", "-b"}, "3 4 14 15"},
        {{"-b", "-u", "ぴよこ"}, "1-8 14 15"},
        {{"-d", "-b", "-u", "ゲスト"}, "3 4 11 12 14 15"},
        {{"-v", "-b"}, "1-12 14-19"},
        {{"-v", "-b", "-h"}, "1-12 14-19 22-29"},
        {{"-d", "-b", "-t"}, "3 4 5 6 T 9 10 T 11 12 T 14 15 16 17 T 18 19 T"},
        {{"-f", KESTORIN_SOURCE_DIR "/examples/sample.opt"}, "5-8 16-21"},
    };
    const std::vector<std::string> lines = sample_lines();
    ASSERT_EQ(lines.size(), 29u);
    for (const auto& c : cases) {
        SCOPED_TRACE(show_args(c.args));
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(sjis(a));
        args.push_back(SAMPLE);
        RunResult r = run_kestorin(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, sample_output(lines, c.picks));
    }
}

// Headers of the kinds the small cases need, each followed by its line end.
std::string room5(const char* id, const char* line_end = "\r\n") {
    return std::string("00001/00001 ") + id + "  handle           title" + line_end;
}
std::string home_party(const char* line_end = "\r\n") {
    return std::string("001  [96/03/02 21:15]  HPA00777      title") + line_end;
}
// A room5 header padded with "=" to the given length before its line end.
std::string long_room5(std::size_t length, const char* line_end) {
    std::string h = room5("ABC01234", "");
    h.resize(length, '=');
    return h + line_end;
}

TEST(Filtering, SmallInputs) {
    const TinyLog dos_log;
    const std::string lf_preamble = sjis("前置きの行\n");
    const std::string lf_first = sjis("00001/00002 ABC01234  ぴよこ           春の新作\n　本文その一\n");
    const std::string lf_second = sjis("00002/00002 XYZ98765  -x               -?について\n　本文その二\n");
    const std::string x1023(1023, 'x');
    const std::vector<BytesCase> cases = {
        {"CR LF, LF and a lone CR pass unchanged", {"-v"}, "a\r\nb\nc\rd\r\n\r\n\n", "a\r\nb\nc\rd\r\n\r\n\n"},
        {"a CR LF log keeps CR LF", {"-u", sjis("ぴよこ")}, dos_log.all(), dos_log.preamble + dos_log.first},
        {"an LF log stays LF", {"-u", sjis("ぴよこ")}, lf_preamble + lf_first + lf_second, lf_preamble + lf_first},
        {"last line without newline", {"-v"}, "a\r\nb", "a\r\nb"},
        {"Ctrl-Z ends the input mid-line", {"-v"}, "a\r\nb\x1A" "c\r\nd\r\n", "a\r\nb"},
        {"Ctrl-Z after the last line end", {"-v"}, "a\r\n\x1A\r\n", "a\r\n"},
        {"Ctrl-Z first", {"-v"}, "\x1A" "a\r\n", ""},
        {"Ctrl-Z ends the input before a header", {"-d", "-i", "XYZ98765"}, "\x1A"s + room5("XYZ98765"), ""},
        {"zero byte ends its line, newline and all", {"-v"}, "ab\0cd\r\nef\r\n"s, "abef\r\n"},
        {"zero byte cuts a header short",
         {"-d", "-i", "ABC01234"},
         room5("ABC01234") + "00001/00002 XYZ\0" "98765  h  t\r\nbody\r\n"s,
         room5("ABC01234") + "00001/00002 XYZbody\r\n"},
        {"title block after a CR LF header", {"-d", "-t"}, room5("ABC01234") + "next\n" + "body\n",
         room5("ABC01234") + "next\n" + "\r\n\r\n\r\n"},
        {"title block after an LF header", {"-d", "-t"}, room5("ABC01234", "\n") + "next\r\n" + "body\r\n",
         room5("ABC01234", "\n") + "next\r\n" + "\n\n\n"},
        {"title block: header is the last line", {"-d", "-t"}, room5("ABC01234"), room5("ABC01234")},
        {"title block: second line without newline", {"-d", "-t"}, room5("ABC01234") + "tail",
         room5("ABC01234") + "tail" + "\r\n\r\n\r\n"},
        {"title block: home party header is the last line", {"-d", "-t", "-h"}, home_party(),
         home_party() + "\r\n\r\n\r\n"},
        {"title block: home party header, LF", {"-d", "-t", "-h"}, home_party("\n") + "body\n",
         home_party("\n") + "\n\n\n"},
        // The second line of a title block is written unexamined.
        {"title block: a display-on prompt as second line", {"-d", "-t", "-b"},
         room5("ABC01234") + sjis("－会議室01 雑談\r\n") + "body\r\n",
         room5("ABC01234") + sjis("－会議室01 雑談\r\n") + "\r\n\r\n\r\n"},
        {"title block: a wanted header as second line is not judged", {"-d", "-t", "-i", "ABC01234"},
         room5("XYZ98765") + room5("ABC01234") + "body\r\n", room5("XYZ98765") + room5("ABC01234") + "\r\n\r\n\r\n"},
        {"a 1023-byte piece, then a header", {"-d", "-i", "ABC01234"}, x1023 + room5("ABC01234") + "body\r\n",
         room5("ABC01234") + "body\r\n"},
        {"a 1022-byte piece swallows the header's first byte", {"-d", "-i", "ABC01234"},
         x1023.substr(1) + room5("ABC01234") + "body\r\n", ""},
        {"a 2000-byte line passes whole", {"-v"}, std::string(2000, 'y') + "\r\n", std::string(2000, 'y') + "\r\n"},
        // CR LF reaches the line cutter as one byte.
        {"1022 bytes and CR LF are one line", {"-d", "-t"}, long_room5(1022, "\r\n") + "body\r\n",
         long_room5(1022, "\r\n") + "body\r\n" + "\r\n\r\n\r\n"},
        {"1023 bytes and CR LF are two lines", {"-d", "-t"}, long_room5(1023, "\r\n") + "body\r\n",
         long_room5(1023, "\r\n") + "\n\n\n"},
    };
    expect_outputs(cases);
}

// Megabytes of mixed lines, so that lines and CR LF pairs straddle every
// block boundary of the reader and the writer.
std::string mixed_log(std::size_t size) {
    std::mt19937 random(1996);
    const char* ends[] = {"\r\n", "\n", "\r", ""};
    std::string text;
    while (text.size() < size) {
        std::size_t length = random() % 3 == 0 ? random() % 3000 : random() % 80;
        for (std::size_t i = 0; i < length; ++i) {
            char c = static_cast<char>(random() % 255 + 1);  // never a zero byte
            text += c == '\x1A' ? 'z' : c;
        }
        text += ends[random() % 4];
    }
    return text;
}

// Megabytes of short messages: headers of a wanted and an unwanted sender and
// body lines of random bytes, with CR LF and LF mixed, so that headers and
// line ends fall across every block boundary. A header sets the display for
// the lines up to the next header; that is the whole model.
TEST(Filtering, SelectionHoldsAcrossBlockBoundaries) {
    std::mt19937 random(2024);
    std::string log, wanted;
    bool display = false;
    while (log.size() < (3u << 20)) {
        std::string line;
        switch (random() % 4) {
        case 0:
            line = room5("ABC01234", "");
            display = true;
            break;
        case 1:
            line = room5("XYZ98765", "");
            display = false;
            break;
        default:
            for (std::size_t n = random() % 1000; n > 0; --n) {
                char c = static_cast<char>(random() % 255 + 1);
                line += c == '\x1A' || c == '\n' || c == '/' ? 'z' : c;
            }
        }
        line += random() % 2 ? "\r\n" : "\n";
        log += line;
        if (display) wanted += line;
    }
    RunResult r = run_kestorin({"-d", "-i", "ABC01234"}, run_in("", log));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), wanted.size());
    EXPECT_TRUE(r.out == wanted) << "the selected lines differ";
}

TEST(Filtering, LargeInputPassesUnchangedUnderInvert) {
    const std::string log = mixed_log(3 << 20);
    RunResult piped = run_kestorin({"-v"}, run_in("", log));
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out == log) << "piped output differs from its input";

    std::string dir = scratch_dir();
    write_file(dir + "/in.log", log);
    RunResult named = run_kestorin({"-v", "in.log", "out.log"}, run_in(dir));
    EXPECT_EQ(named.status, 0);
    EXPECT_TRUE(read_file(dir + "/out.log") == log) << "OutFILE differs from InFILE";
}

}  // namespace
