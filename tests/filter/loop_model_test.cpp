// The filter loop against a line-at-a-time model of its rules, on generated
// logs and settings, read through real descriptors in blocks of many sizes.
//
// KESTORIN_MODEL_RUNS (default 2000) and KESTORIN_MODEL_SEED (default 1) set
// how many logs are tried and from which seed. A difference is shrunk to a
// small log and set of settings, printed as a C literal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "filter/filter_loop.h"
#include "filter/header.h"
#include "filter/criteria.h"
#include "support/descriptors.h"
#include "support/files.h"
#include "support/loop_model.h"
#include "support/model_criteria.h"
#include "support/switches.h"

namespace {

unsigned long env_number(const char* name, unsigned long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoul(v, nullptr, 10) : fallback;
}

struct Case {
    std::vector<std::string> pieces;  // the log, in the pieces it was made of
    ModelSettings settings;
    std::size_t block = 0;  // read block size; 0: the normal one
    bool pipe = false;      // fed through a pipe (short reads) instead of a file
    std::string log() const {
        std::string s;
        for (const auto& p : pieces) s += p;
        return s;
    }
};

// The program's output for the case, read through a file or a pipe.
ModelResult run_program(const Case& c) {
    clear_search_tables();
    // Malformed IDs are reported on standard error; not here.
    testing::internal::CaptureStderr();
    if (!add_model_criteria(c.settings)) ADD_FAILURE() << "a criteria table overflowed";
    (void)testing::internal::GetCapturedStderr();
    const std::string log = c.log();
    static const std::string dir = scratch_dir();
    const std::string out_path = dir + "/out";
    int out = create_to_write(out_path);
    int in = -1;
    std::thread feeder;
    if (c.pipe) {
        int ends[2];
        if (!make_pipe(ends)) ADD_FAILURE() << "no pipe";
        in = ends[0];
        feeder = std::thread([fd = ends[1], &log] {
            // Small uneven writes, so reads end anywhere.
            std::size_t step = 1;
            for (std::size_t done = 0; done < log.size();) {
                std::size_t n = std::min(log.size() - done, step);
                long w = write_fd(fd, log.data() + done, n);
                if (w <= 0) break;
                done += static_cast<std::size_t>(w);
                step = step * 7 % 5003 + 1;
            }
            close_fd(fd);
        });
    } else {
        write_file(dir + "/in", log);
        in = open_to_read(dir + "/in");
    }
    ModelResult r;
    r.waiting = filter_log_in_blocks(in, out, c.settings.switches, c.block).title_block_waiting;
    // The loop may stop early (Ctrl-Z, a waiting title block): let the feeder finish.
    if (feeder.joinable()) {
        char sink[65536];
        while (read_fd(in, sink, sizeof sink) > 0) {
        }
        feeder.join();
    }
    close_fd(in);
    close_fd(out);
    r.out = read_file(out_path);
    return r;
}

bool differs(const Case& c) {
    ModelResult want = model_filter(c.log(), c.settings);
    ModelResult got = run_program(c);
    return want.out != got.out || want.waiting != got.waiting;
}

// Smaller versions of a failing case while it still fails: fewer pieces,
// default settings, fewer criteria, shorter pieces.
Case shrink(Case c) {
    int budget = 3000;
    auto still_fails = [&](const Case& t) { return --budget > 0 && differs(t); };
    for (bool progress = true; progress && budget > 0;) {
        progress = false;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            Case t = c;
            t.pieces.erase(t.pieces.begin() + static_cast<long>(i));
            if (still_fails(t)) c = t, --i, progress = true;
        }
        for (const Switch& sw : SWITCHES) {
            if (!given(c.settings.switches, sw)) continue;
            Case t = c;
            t.settings.switches.*sw.field = FilterSettings{}.*sw.field;
            if (still_fails(t)) c = t, progress = true;
        }
        using Criteria = std::vector<std::string> ModelSettings::*;
        for (Criteria list : {&ModelSettings::ids, &ModelSettings::handles, &ModelSettings::keywords}) {
            for (std::size_t i = 0; i < (c.settings.*list).size(); ++i) {
                Case t = c;
                (t.settings.*list).erase((t.settings.*list).begin() + static_cast<long>(i));
                if (still_fails(t)) c = t, --i, progress = true;
            }
        }
        for (std::size_t block : {std::size_t{0}, std::size_t{1025}}) {
            if (c.block == block && !c.pipe) continue;
            Case t = c;
            t.block = block;
            t.pipe = false;
            if (still_fails(t)) c = t, progress = true;
        }
        // Shorter pieces: drop halves, then single bytes of short pieces.
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            for (std::size_t cut = c.pieces[i].size() / 2; cut > 0; cut /= 2) {
                for (std::size_t at = 0; at + cut <= c.pieces[i].size(); at += cut) {
                    Case t = c;
                    t.pieces[i].erase(at, cut);
                    if (still_fails(t)) c = t, progress = true, at = 0;
                }
            }
        }
    }
    return c;
}

std::string describe(const Case& c) {
    const ModelSettings& s = c.settings;
    std::string text = "log: " + escaped(c.log()) + "\nswitches:";
    for (const Switch& sw : SWITCHES)
        if (given(s.switches, sw)) text += std::string(" -") + sw.letter;
    for (const auto& id : s.ids) text += " -i " + escaped(id);
    for (const auto& h : s.handles) text += " -u " + escaped(h);
    for (const auto& k : s.keywords) text += " -k " + escaped(k);
    text += "\nread blocks: " + (c.pipe ? std::string("pipe") : std::to_string(c.block));
    ModelResult want = model_filter(c.log(), c.settings);
    ModelResult got = run_program(c);
    text += "\nmodel:   " + escaped(want.out) + (want.waiting ? " (waiting)" : "");
    text += "\nprogram: " + escaped(got.out) + (got.waiting ? " (waiting)" : "");
    return text;
}

// Logs made of the lines that matter to the rules, and near misses of them.
class LogMaker {
public:
    explicit LogMaker(unsigned long seed) : rng_(static_cast<std::mt19937::result_type>(seed)) {}

    Case make() {
        Case c;
        ModelSettings& s = c.settings;
        s.switches.exclude_room3 = chance(8);
        s.switches.exclude_room5 = chance(8);
        s.switches.enable_home_party = chance(2);
        s.switches.enable_dated_listing = chance(2);
        s.switches.invert = chance(4);
        s.switches.titles_always = chance(3);
        s.switches.initial_display = !chance(3);
        s.switches.prompt_tracking = chance(2);
        int lines = pick(1, 60);
        for (int i = 0; i < lines; ++i) c.pieces.push_back(line() + line_end());
        if (chance(30)) c.pieces.insert(c.pieces.begin() + pick(0, static_cast<int>(c.pieces.size())), "\x1A");
        // Criteria from the IDs, handles and titles the log may hold, and others.
        for (int i = pick(0, 4); i > 0; --i) s.ids.push_back(chance(4) ? lower(one_of(ids_)) : one_of(ids_));
        if (chance(10)) s.ids.push_back("AB012345");
        for (int i = pick(0, 3); i > 0; --i) s.handles.push_back(part(one_of(handles_)));
        for (int i = pick(0, 3); i > 0; --i) s.keywords.push_back(part(one_of(titles_)));
        const std::size_t blocks[] = {0, 1025, 1026, 1027, 1100, 2047, 2048, 2049, 4096, 4097};
        c.block = chance(3) ? static_cast<std::size_t>(pick(1025, 9000)) : blocks[pick(0, 9)];
        c.pipe = chance(5);
        return c;
    }

private:
    bool chance(int one_in) { return pick(1, one_in) == 1; }
    int pick(int lo, int hi) { return hi <= lo ? lo : std::uniform_int_distribution<int>(lo, hi)(rng_); }
    template <typename T>
    const T& one_of(const std::vector<T>& v) { return v[static_cast<std::size_t>(pick(0, static_cast<int>(v.size()) - 1))]; }

    static std::string lower(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(0, 9));
        return s;
    }
    std::string padded(std::string s, std::size_t n) {
        s.resize(n, ' ');
        return s;
    }
    // A piece of a handle or title: the criterion that selects it.
    std::string part(const std::string& s) {
        std::size_t at = static_cast<std::size_t>(pick(0, static_cast<int>(s.size()) - 1));
        return s.substr(at, static_cast<std::size_t>(pick(1, 44)));
    }
    std::string id() { return chance(6) ? "********" : chance(10) ? lower(one_of(ids_)) : one_of(ids_); }

    std::string header() {
        std::string h;
        switch (pick(0, 3)) {
        case 0: h = digits(3) + "/" + digits(3) + "   " + id() + "  " + padded(one_of(handles_), 16) + "  " + one_of(titles_); break;
        case 1: h = digits(5) + "/" + digits(5) + " " + id() + "  " + padded(one_of(handles_), 16) + " " + one_of(titles_); break;
        case 2: h = digits(3) + "  [" + digits(2) + "/" + digits(2) + "/" + digits(2) + " " + digits(2) + ":" + digits(2) + "]  " + id() + "      " + one_of(titles_); break;
        default: h = " " + digits(1) + "  " + padded(one_of(handles_), 16) + "  " + id() + "  " + digits(2) + "/" + digits(2) + " " + digits(2) + ":" + digits(2); break;
        }
        // Near misses and cut headers.
        switch (pick(0, 9)) {
        case 0: h[static_cast<std::size_t>(pick(0, static_cast<int>(h.size()) - 1))] = one_of(noise_); break;
        case 1: h.resize(static_cast<std::size_t>(pick(0, static_cast<int>(h.size())))); break;
        case 2: h.insert(static_cast<std::size_t>(pick(0, static_cast<int>(h.size()))), 1, '\0'); break;
        case 3: h.insert(static_cast<std::size_t>(pick(0, 20)), "/"); break;
        default: break;
        }
        return h;
    }

    std::string prompt() {
        const std::vector<std::string> prompts = {
            "- FSIG012 MES(10):", "- FSIG012 MES(A1): more", "- FSIG01 MES(10):", "- FSIG012 MES(1A):",
            "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "01 \x8E\x47\x92\x6B", "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "01",
            "CCS(A)>", "CCS(A)> cmd", "CCS(12)>", "CCS()>", "\x81\x84", "\x81\x84 \x91\xB1", " \x81\x84", "\x81\x83",
        };
        std::string p = one_of(prompts);
        if (chance(8)) p.resize(static_cast<std::size_t>(pick(0, static_cast<int>(p.size()))));
        return p;
    }

    std::string body() {
        std::string b;
        for (int n = pick(0, 30); n > 0; --n) {
            switch (pick(0, 6)) {
            case 0: b += "\x96\x7B\x95\xB6"; break;  // 本文
            case 1: b += one_of(noise_); break;
            case 2: b += "/"; break;
            default: b += static_cast<char>(pick('a', 'z')); break;
            }
        }
        return b;
    }

    // Lines around the 1023-byte limit, with a header or prompt in front so
    // that the piece after the cut or the 1023rd byte matters.
    std::string long_line() {
        const int lengths[] = {1021, 1022, 1023, 1024, 1025, 2045, 2046, 2047, 3000};
        std::size_t n = static_cast<std::size_t>(lengths[pick(0, 8)] + pick(-1, 1));
        std::string s = chance(2) ? header() : body();
        s.resize(n, one_of(noise_));
        if (s.size() > 1023 && chance(3)) s.replace(1023, std::min<std::size_t>(s.size() - 1023, 30), header());
        return s.substr(0, n);
    }

    std::string line() {
        switch (pick(0, 9)) {
        case 0: case 1: case 2: return header();
        case 3: return prompt();
        case 4: return long_line();
        case 5: return std::string(static_cast<std::size_t>(pick(0, 3)), chance(2) ? '\0' : '\r');
        default: return body();
        }
    }

    std::string line_end() {
        switch (pick(0, 9)) {
        case 0: return "\n";
        case 1: return "\r";
        case 2: return "";
        case 3: return "\r\r\n";
        default: return "\r\n";
        }
    }

    std::mt19937 rng_;
    const std::vector<std::string> ids_ = {"ABC01234", "XYZ98765", "QRS00000"};
    const std::vector<std::string> handles_ = {
        "\x82\xD2\x82\xE6\x82\xB1",  // ぴよこ
        "-x", "Yamada Taro", "\x8E\x52\x93\x63\x91\xBE\x98\x59 long handle name",  // 山田太郎
    };
    const std::vector<std::string> titles_ = {
        "\x8F\x74\x82\xCC\x90\x56\x8D\xEC", "MSX news", "Re: lunch", "",
        "a title that runs well past the forty columns of its field",
    };
    const std::vector<char> noise_ = {'\0', '\r', '\n', '\x1A', '/', ' ', 'A', '0', '\x81', '\xFF', '*', '-'};
};

TEST(LoopModel, ProgramAgreesWithTheModel) {
    unsigned long runs = env_number("KESTORIN_MODEL_RUNS", 2000);
    unsigned long seed = env_number("KESTORIN_MODEL_SEED", 1);
    LogMaker maker(seed);
    for (unsigned long i = 0; i < runs; ++i) {
        Case c = maker.make();
        if (differs(c)) {
            ADD_FAILURE() << "log " << i << " of seed " << seed << " differs; smallest failing case:\n"
                          << describe(shrink(c));
            return;
        }
    }
}

// The model itself, on rules where a mistake in it would hide one in the program.
TEST(LoopModel, ModelFollowsTheLineRules) {
    std::vector<ModelLine> lines = model_lines(std::string(2000, 'x'));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), 1023u);
    EXPECT_EQ(lines[1].text.size(), 977u);

    lines = model_lines(std::string(1022, 'x') + "\r\n" + std::string("a\0b\r\nc\rd\x1A" "e\n", 11));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].newline && lines[0].crlf);
    EXPECT_EQ(lines[1].written(), "a");
    EXPECT_EQ(lines[2].written(), "c\rd");

    ModelSettings s;
    s.switches.titles_always = true;
    s.handles = {"Hana"};
    const std::string sato = "001/023   XYZ00001  Sato            Lunch\r\n";
    const std::string hana = "00012/00345 ABC01234  Hana Yamada      Meeting\n";
    ModelResult r = model_filter(sato + "body\n" + "more\n" + hana + "text\n" + sato, s);
    EXPECT_EQ(r.out, sato + "body\n" + "\r\n\r\n\r\n" + hana + "text\n" + sato);
    EXPECT_TRUE(r.waiting);
}

}  // namespace
