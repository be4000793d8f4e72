// -n from outside: evenings of one room captured again and again, read as
// one set of messages, each once, on every way a log reaches the program.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e/e2e.h"
#include "support/cp932_reference.h"

namespace {

// A five-digit-room header: the message's number, the room's count when it
// was captured, the ID, the handle (16 columns) and the title.
std::string room5(int number, int count, const std::string& id, const std::string& handle, const std::string& title) {
    char numbers[16];
    std::snprintf(numbers, sizeof numbers, "%05d/%05d ", number, count);
    std::string h = sjis(handle);
    h.resize(16, ' ');
    return numbers + id + "  " + h + " " + sjis(title);
}

// Lines in CP932, each ending in end.
std::string lines(const std::vector<std::string>& utf8, const std::string& end = "\n") {
    std::string s;
    for (const auto& l : utf8) s += sjis(l) + end;
    return s;
}

// One room on two evenings: the 12th, its title list and then the messages;
// the 14th, the room read again with its count grown, and one new message.
struct Evenings {
    std::string first = room5(1, 2, "ABC01234", "ぴよこ", "春の新作") + "\n" + lines({"　新作が出ました。"});
    std::string second = room5(2, 2, "XYZ98765", "山田たろう", "Re: 春の新作") + "\n" + lines({"", "　買いました。"});
    std::string list12 = room5(1, 2, "ABC01234", "ぴよこ", "春の新作") + "\n" +
                         room5(2, 2, "XYZ98765", "山田たろう", "Re: 春の新作") + "\n";
    std::string day12 = sjis("接続しました\n") + list12 + first + second;
    std::string third = room5(3, 3, "ABC01234", "ぴよこ", "Re: 春の新作") + "\n" + lines({"　よかったです。"});
    std::string day14 = sjis("二日目\n") + room5(1, 3, "ABC01234", "ぴよこ", "春の新作") + "\n" +
                        lines({"　新作が出ました。"}) + room5(2, 3, "XYZ98765", "山田たろう", "Re: 春の新作") + "\n" +
                        lines({"", "　買いました。"}) + third + room5(3, 3, "ABC01234", "ぴよこ", "Re: 春の新作") + "\n";

    std::string dir() const {
        std::string d = scratch_dir();
        write_file(d + "/12.log", day12);
        write_file(d + "/14.log", day14);
        return d;
    }
};

// Each case: its options and logs (or standard input), and what it writes.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;  // standard input, when no log is named
    std::string out;
};

TEST(EachOnce, EveningsReadAsOneSetOfMessages) {
    const Evenings e;
    const std::string dir = e.dir();
    const std::string crlf_day12 = [&] {
        std::string s;
        for (char c : e.day12) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return s;
    }();
    write_file(dir + "/12dos.log", crlf_day12);
    const std::string header1 = room5(1, 2, "ABC01234", "ぴよこ", "春の新作") + "\n";
    const std::string header3 = room5(3, 3, "ABC01234", "ぴよこ", "Re: 春の新作") + "\n";
    const Case cases[] = {
        {"two evenings in date order: the first copy of each",
         {"-n", "-v", "-o", "-", "12.log", "14.log"}, {},
         sjis("接続しました\n") + e.first + e.second + sjis("二日目\n") + e.third},
        {"the same in the other order: the 14th's copies stay",
         {"-n", "-v", "-d", "-o", "-", "14.log", "12.log"}, {},
         room5(1, 3, "ABC01234", "ぴよこ", "春の新作") + "\n" + lines({"　新作が出ました。"}) +
             room5(2, 3, "XYZ98765", "山田たろう", "Re: 春の新作") + "\n" + lines({"", "　買いました。"}) + e.third},
        {"a CR LF copy of an LF evening adds nothing", {"-n", "-v", "-d", "-o", "-", "12.log", "12dos.log"}, {},
         e.first + e.second},
        {"-c counts each message once",
         {"-n", "-c", "-v", "-o", "-", "12.log", "14.log"}, {},
         "      2 ABC01234  " + sjis("ぴよこ") + "\n      1 XYZ98765  " + sjis("山田たろう") + "\n      3 total\n"},
        {"-l lists each once", {"-n", "-l", "-u", sjis("ぴよこ"), "-o", "-", "12.log", "14.log"}, {},
         "12.log:" + header1 + "14.log:" + header3},
        // A block takes the line after its header as it is: in the title
        // list, the next header.
        {"-t: one title block an identity, none for a title list's last entry",
         {"-n", "-t", "-d", "-u", "nobody", "-o", "-", "12.log", "14.log"}, {},
         e.list12 + "\n\n\n" + header1 + sjis("　新作が出ました。\n") + "\n\n\n" + room5(2, 2, "XYZ98765", "山田たろう", "Re: 春の新作") +
             "\n\n\n\n\n" + header3 + sjis("　よかったです。\n") + "\n\n\n"},
        // The 14th's first line goes on the 12th's last message.
        {"standard input", {"-n", "-v", "-d"}, e.day12 + e.day14, e.first + e.second + sjis("二日目\n") + e.third},
        {"-8: the same messages in UTF-8", {"-8", "-n", "-d", "-u", "ぴよこ", "-o", "-", "12.log", "14.log"}, {},
         reference_stream_utf8(e.first + e.third)},
        {"-8 -p: in Shift-JIS", {"-8", "-p", "-n", "-d", "-u", "ぴよこ", "-o", "-", "12.log", "14.log"}, {},
         e.first + e.third},
    };
    for (const Case& c : cases) {
        RunOptions options = run_in(dir, c.input);
        options.arguments_in_utf8 = c.args[0] == "-8";
        RunResult r = run_kestorin(c.args, options);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.out, c.out) << c.what;
    }
}

// Bodies of blank lines, the same header with two first lines, the other
// layouts, and prompts under -b.
TEST(EachOnce, WhatMakesAMessageTheSame) {
    const std::string dir = scratch_dir();
    const std::string a = room5(7, 9, "ABC01234", "ぴよこ", "題名") + "\r\n";
    const std::string a_later = room5(7, 12, "ABC01234", "ぴよこ", "題名") + "\r\n";
    const std::string party = sjis("003  [96/03/02 21:15]  HPA00777      ようこそ\n");
    const std::string listing = sjis(" 1  ぴよこ            ABC01234  03/02 21:20\n");
    write_file(dir + "/in.log", a + " \t\r\n" + sjis("一行目\r\n") + a_later + sjis("別の一行目\r\n") + a_later +
                                    "\r\n\t\r\n" + a + sjis("一行目\r\n") + party + sjis("本文\n") + party +
                                    "  \n" + sjis("本文\n") + listing + sjis("本文\n") + listing + sjis("本文\n"));
    RunResult r = run_kestorin({"-n", "-v", "-h", "-m", "in.log"}, run_in(dir));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, a + " \t\r\n" + sjis("一行目\r\n") + a_later + sjis("別の一行目\r\n") + party + sjis("本文\n") +
                         listing + sjis("本文\n"));
    // -b: a message dropped as a repeat is turned off at its header, and a
    // prompt inside it turns the display on again as always.
    const std::string mes = "- FTALK05 MES(05):R\n";
    write_file(dir + "/b.log", a + sjis("一行目\n") + a_later + sjis("一行目\n") + mes + sjis("続き\n"));
    r = run_kestorin({"-n", "-v", "-b", "b.log"}, run_in(dir));
    EXPECT_EQ(r.out, a + sjis("一行目\n") + mes + sjis("続き\n"));
    // -n stands in an option file as on the command line.
    write_file(dir + "/opts", "-N\r\n-v\r\n-b\r\n");
    EXPECT_EQ(run_kestorin({"-f", "opts", "b.log"}, run_in(dir)).out, r.out);
}

// A year of evenings: 300 logs, each the room read again with one message
// more, on several cores (-o), and a log large enough to be cut into
// segments, whose repeats reach across them.
TEST(EachOnce, ThreeHundredEveningsAndALargeLog) {
    const std::string dir = scratch_dir();
    std::vector<std::string> args = {"-n", "-v", "-d", "-o", "-"};
    std::string expected, evening, all;
    // Each evening's counts: "/00000 " in the messages so far.
    auto counted = [](std::string text, int day) {
        char count[8];
        std::snprintf(count, sizeof count, "/%05d ", day);
        for (std::size_t at = 0; (at = text.find("/00000 ", at)) != std::string::npos; at += 7) text.replace(at, 7, count);
        return text;
    };
    for (int day = 1; day <= 300; ++day) {
        const std::string message = room5(day, 0, "ABC" + std::to_string(10000 + day % 7), "ぴよこ", "題名") + "\n" +
                                    (day % 2 ? "\n" : "") + sjis("本文その ") + std::to_string(day) + " " +
                                    std::string(40, '=') + "\n";
        // The first copy: the evening it was first captured.
        expected += counted(message, day);
        evening += message;
        // Tonight's capture: the title list, then every message so far.
        const std::string messages = counted(evening, day);
        std::string tonight;
        for (std::size_t at = 0; at < messages.size();) {
            const std::size_t end = messages.find('\n', at) + 1;
            if (messages.compare(at, 1, "0") == 0) tonight += messages.substr(at, end - at);
            at = end;
        }
        tonight += messages;
        const std::string name = "e" + std::to_string(day) + ".log";
        write_file(dir + "/" + name, tonight);
        args.push_back(name);
        all += tonight;
    }
    RunResult r = run_kestorin(args, run_in(dir));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
    r = run_kestorin({"-n", "-c", "-v", "-o", "-", "e100.log", "e300.log", "e200.log"}, run_in(dir));
    EXPECT_EQ(r.out.substr(r.out.size() - 14), "    300 total\n");
    // The evenings one after another in one large file, and on standard input.
    ASSERT_GT(all.size(), 4u << 20);  // cut into segments
    write_file(dir + "/year.log", all);
    r = run_kestorin({"-n", "-v", "-d", "year.log"}, run_in(dir));
    EXPECT_TRUE(r.out == expected) << r.out.size() << " bytes, not " << expected.size();
    RunOptions piped = run_in(dir);
    piped.stdin_file = dir + "/year.log";
    r = run_kestorin({"-n", "-v", "-d"}, piped);
    EXPECT_TRUE(r.out == expected) << "standard input";
}

// Under a limit of its address space the set of identities cannot grow:
// message 17 and status 2, after the messages written before, each whole.
TEST(EachOnce, OutOfMemory) {
#ifdef _WIN32
    GTEST_SKIP() << "address-space limits are POSIX";
#else
    if (KESTORIN_BINARY_EMULATED) GTEST_SKIP() << "under an emulator the limit is the emulator's too";
    const std::string dir = scratch_dir();
    std::string log;
    for (int i = 0; i < 600000; ++i) log += "00001/00001 ABC01234  a                t\n" + std::to_string(i) + "\n";
    write_file(dir + "/many.log", log);
    // The least limit (in steps of 8 MiB) that a run without -n takes. The
    // log comes on standard input, so that it is read in one pass: threads
    // that start or not as memory allows would make the limit shift.
    RunOptions limited = run_in(dir);
    limited.stdin_file = dir + "/many.log";
    limited.stdout_file = dir + "/out.log";
    long least = 0;
    for (long mib = 16; mib <= 1024 && least == 0; mib += 8) {
        limited.address_space_limit = mib << 20;
        if (run_kestorin({"-v"}, limited).status == 0 && read_file(dir + "/out.log") == log)
            least = mib;
    }
    ASSERT_NE(least, 0) << "no limit up to 1 GiB lets the program run";
    // The set needs 24 MiB at its peak for these messages; 8 MiB more are not enough.
    limited.address_space_limit = (least + 8) << 20;
    for (Lang lang : {Lang::ja, Lang::en}) {
        RunResult r = run_kestorin({lang == Lang::en ? "-e" : "-j", "-n", "-v"}, limited);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, said({"out_of_memory"}, lang));
        const std::string out = read_file(dir + "/out.log");
        EXPECT_GT(out.size(), 0u);
        EXPECT_LT(out.size(), log.size());
        EXPECT_TRUE(log.compare(0, out.size(), out) == 0 && log.compare(out.size(), 6, "00001/") == 0)
            << "not whole messages: " << out.size() << " bytes";
    }
    limited.address_space_limit = (least + 64) << 20;
    EXPECT_EQ(run_kestorin({"-n", "-v"}, limited).status, 0);
    EXPECT_TRUE(read_file(dir + "/out.log") == log);
#endif
}

}  // namespace
