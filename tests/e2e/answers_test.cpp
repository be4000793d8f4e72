// -l, -c and -p from outside: the header listing with file names, the count
// per sender, and Shift-JIS output after -8, against the line-at-a-time
// model, for every way a log reaches the program.
#include <gtest/gtest.h>

#include "e2e/e2e.h"
#include "filter/sender_count.h"
#include "support/cp932_reference.h"
#include "support/loop_model.h"
#include "support/switches.h"

namespace {

// Every layout, masked IDs, CR LF and LF, prompts, a header cut by the
// 1023-byte rule, a header on the last line without a newline.
struct Logs {
    std::string rooms = dos(
        "前置き\n"
        "00001/00003 ABC01234  ぴよこ           春の新作\n"
        "　本文その一\n"
        "- FTALK05 MES(05):R\n"
        "00002/00003 KDE03141  ねこまんま大好き Re: 春の新作\n"
        "　本文その二\n"
        "CCS(5)>E\n"
        "00003/00003 ********  ゲスト           （伏せられた発言）\n"
        "　本文その三\n"
        "012/015   QRS55555  とおりすがり      古いＭＳＸの話\n"
        "　押し入れから\n"
        "013/015   ********  ななしさん        Re: 古いＭＳＸの話\n"
        "＞E\n");
    std::string party = sjis(
        "003  [96/03/02 21:15]  HPA00777      ホームパーティーへようこそ\n"
        "　ゆっくりしていってください。\n"
        " 1  ぴよこ            ABC01234  03/02 21:20\n"
        " 2  山田たろう        XYZ98765  03/02 21:24\n"
        "004  [96/03/02 21:40]  KDE03141      おじゃまします\n"
        "　ねこまんまです。\n") +
        // A header longer than a line may be: listed as its first piece.
        sjis("00004/00004 ABC01234  ぴよこ           長い題名") + std::string(1100, '=') + "\r\n" +
        sjis("　本文\n00005/00005 XYZ98765  山田たろう       最後の行");
};

// What a run writes, as the model says: for each log (named, or "" for
// standard input) the listed headers after "name:", then the count.
std::string expected(const std::vector<std::pair<std::string, std::string>>& logs, const ModelSettings& s,
                     bool utf8) {
    std::string out;
    std::vector<ModelSender> senders;
    auto encoded = [&](const std::string& cp932) { return utf8 ? reference_stream_utf8(cp932) : cp932; };
    for (const auto& [name, log] : logs) {
        ModelResult r = model_filter(log, s);
        senders.insert(senders.end(), r.senders.begin(), r.senders.end());
        if (!s.switches.list_headers) continue;
        for (std::size_t at = 0; at < r.out.size();) {
            std::size_t end = r.out.find('\n', at) + 1;
            out += (name.empty() ? "" : name + ":") + encoded(r.out.substr(at, end - at));
            at = end;
        }
    }
    if (s.switches.count_senders) out += encoded(model_counts(senders));
    return out;
}

struct Options {
    std::vector<std::string> args;
    ModelSettings settings;
};

Options options_of(const std::vector<std::string>& args) {
    Options o{args, {}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-l") o.settings.switches.list_headers = true;
        else if (a == "-c") o.settings.switches.count_senders = true;
        else if (a == "-i") o.settings.ids.push_back(args[++i]);
        else if (a == "-u") o.settings.handles.push_back(sjis(args[++i]));
        else if (a == "-k") o.settings.keywords.push_back(sjis(args[++i]));
        else if (const Switch* sw = switch_of(a[1])) give(o.settings.switches, *sw);
    }
    return o;
}

// The criteria as typed: Shift-JIS without -8, UTF-8 with it.
std::vector<std::string> typed(const std::vector<std::string>& args, bool utf8) {
    std::vector<std::string> out = args;
    for (std::size_t i = 1; i < out.size(); ++i)
        if (!utf8 && (out[i - 1] == "-u" || out[i - 1] == "-k")) out[i] = sjis(out[i]);
    return out;
}

TEST(Answers, ListingAndCountAsTheModelSays) {
    const Logs logs;
    const std::vector<std::vector<std::string>> selections = {
        {"-v", "-h", "-m"},
        {"-i", "abc01234", "-u", "ねこ", "-h"},
        {"-d", "-t", "-k", "春"},
        {"-v", "-b", "-3"},
        {"-v", "-t", "-5", "-h"},
        {"-k", "題名"},
        {"-u", "存在しない"},
    };
    const std::string dir = scratch_dir();
    write_file(dir + "/rooms.log", logs.rooms);
    write_file(dir + "/party.log", logs.party);
    for (const auto& selection : selections) {
        for (const std::vector<std::string>& answer : std::vector<std::vector<std::string>>{{"-l"}, {"-c"}, {"-l", "-c"}}) {
            for (const std::vector<std::string>& encoding : std::vector<std::vector<std::string>>{{}, {"-8"}, {"-8", "-p"}}) {
                const bool utf8 = encoding.size() == 1;
                const std::vector<std::string> args = concat(concat(encoding, answer), typed(selection, !encoding.empty()));
                const Options o = options_of(concat(answer, selection));
                SCOPED_TRACE(show_args(args));
                RunOptions in_utf8 = run_in(dir, logs.party);
                in_utf8.arguments_in_utf8 = !encoding.empty();
                // Standard input: no name.
                RunResult piped = run_kestorin(args, in_utf8);
                EXPECT_EQ(piped.status, 0);
                EXPECT_EQ(piped.err, "");
                EXPECT_EQ(piped.out, expected({{"", logs.party}}, o.settings, utf8));
                // InFILE, into OutFILE.
                std::filesystem::remove(dir + "/out.log");
                RunResult named = run_kestorin(concat(args, {"rooms.log", "out.log"}), in_utf8);
                EXPECT_EQ(named.status, 0);
                EXPECT_EQ(read_file(dir + "/out.log"), expected({{"rooms.log", logs.rooms}}, o.settings, utf8));
                // -o over several logs: one listing, one count.
                RunResult many = run_kestorin(concat(args, {"-o", "-", "rooms.log", "party.log", "rooms.log"}), in_utf8);
                EXPECT_EQ(many.status, 0);
                EXPECT_EQ(many.out, expected({{"rooms.log", logs.rooms}, {"party.log", logs.party}, {"rooms.log", logs.rooms}},
                                             o.settings, utf8));
            }
        }
    }
}

// The listing and count bytes themselves, and where they go.
TEST(Answers, Bytes) {
    const TinyLog log;
    const std::string dir = scratch_dir();
    write_file(dir + "/a.log", log.all());
    write_file(dir + "/b.log", log.first);
    RunResult r = run_kestorin({"-l", "-c", "-v", "-o", "-", "a.log", "b.log"}, run_in(dir));
    EXPECT_EQ(r.out, "a.log:" + sjis("00001/00002 ABC01234  ぴよこ           春の新作\r\n") +
                         "a.log:" + sjis("00002/00002 XYZ98765  -x               -?について\r\n") + "b.log:" +
                         sjis("00001/00002 ABC01234  ぴよこ           春の新作\r\n") + "      2 ABC01234  " + sjis("ぴよこ") +
                         "\n      1 XYZ98765  -x\n      3 total\n");
    // Nothing selected: the total alone. Appended like any output.
    write_file(dir + "/out.log", "old\r\n");
    r = run_kestorin({"-c", "a.log", "out.log"}, run_in(dir));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir + "/out.log"), "old\r\n      0 total\n");
    // -p without -8 changes nothing; after -8 the output is the log's bytes
    // while the criteria are UTF-8.
    RunOptions utf8_args = run_in(dir, log.all());
    utf8_args.arguments_in_utf8 = true;
    EXPECT_EQ(run_kestorin({"-p", "-d", "-u", sjis("ぴよこ")}, run_in(dir, log.all())).out, log.first);
    EXPECT_EQ(run_kestorin({"-8", "-p", "-d", "-u", "ぴよこ"}, utf8_args).out, log.first);
    // The options stand in option files too, and take either case.
    write_file(dir + "/opts", "-L\r\n-C\r\n-v\r\n");
    r = run_kestorin({"-f", "opts", "b.log"}, run_in(dir));
    EXPECT_EQ(r.out, "b.log:" + sjis("00001/00002 ABC01234  ぴよこ           春の新作\r\n") + "      1 ABC01234  " +
                         sjis("ぴよこ") + "\n      1 total\n");
}

// A run that fails part-way writes no count; one that meets more senders
// than the table holds fails with message 16 and status 2, writing nothing.
TEST(Answers, RunsThatCountNothing) {
    const std::string dir = scratch_dir();
    std::string many;
    for (std::size_t i = 0; i <= MAX_SENDERS; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "AAA%05zu", i);
        many += std::string("00001/00001 ") + id + "  sender           title\n";
        if (i + 1 == MAX_SENDERS) write_file(dir + "/full.log", many);
    }
    write_file(dir + "/over.log", many);
    RunResult full = run_kestorin({"-c", "-v", "full.log"}, run_in(dir));
    EXPECT_EQ(full.status, 0);
    EXPECT_TRUE(full.out.ends_with("  65536 total\n"));
    for (Lang lang : {Lang::ja, Lang::en}) {
        RunResult over = run_kestorin({lang == Lang::en ? "-e" : "-j", "-c", "-v", "over.log"}, run_in(dir));
        EXPECT_EQ(over.status, 2);
        EXPECT_EQ(over.err, said({"too_many_senders"}, lang));
        EXPECT_EQ(over.out, "");
    }
    // -w empties OutFILE only to write the count: a run that overflows, one
    // log or several, leaves it as it was.
    struct Overwrite {
        std::vector<std::string> args;
        int status;
    };
    for (const Overwrite& c : {Overwrite{{"-w", "-c", "-v", "full.log", "out.log"}, 0},
                               Overwrite{{"-w", "-c", "-v", "over.log", "out.log"}, 2},
                               Overwrite{{"-w", "-c", "-v", "-o", "out.log", "full.log", "over.log"}, 2}}) {
        write_file(dir + "/out.log", "kept\r\n");
        RunResult r = run_kestorin(c.args, run_in(dir));
        EXPECT_EQ(r.status, c.status) << show_args(c.args);
        EXPECT_EQ(read_file(dir + "/out.log"), c.status == 0 ? full.out : "kept\r\n") << show_args(c.args);
    }
#ifndef _WIN32
    // A later log that cannot be read: its message, status 3, no count.
    write_file(dir + "/a.log", TinyLog{}.all());
    RunResult failed = run_kestorin({"-c", "-v", "-o", "-", "a.log", "/proc/self/mem"}, run_in(dir));
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, said_about("input_read_error", "/proc/self/mem", "other", Lang::ja));
    write_file(dir + "/out.log", "kept\r\n");
    failed = run_kestorin({"-w", "-c", "-v", "-o", "out.log", "a.log", "/proc/self/mem"}, run_in(dir));
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(read_file(dir + "/out.log"), "kept\r\n");
#endif
}

}  // namespace
