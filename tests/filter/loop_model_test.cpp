// The filter loop against a line-at-a-time model of its rules, on generated
// logs and settings, read through real descriptors in blocks of many sizes,
// and on several cores in segments of many sizes.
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
#include "filter/parallel_filter.h"
#include "filter/criteria.h"
#include "filter/seen_messages.h"
#include "filter/sender_count.h"
#include "support/cp932_reference.h"
#include "support/descriptors.h"
#include "support/each_vectors.h"
#include "support/files.h"
#include "support/log_maker.h"
#include "support/loop_model.h"
#include "support/model_criteria.h"
#include "support/switches.h"
#include "textio/writer.h"

namespace {

unsigned long env_number(const char* name, unsigned long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoul(v, nullptr, 10) : fallback;
}

using Case = ModelCase;

// The program's output for the case, read through a file or a pipe, or on
// several cores from a file.
ModelResult run_program(const Case& c, bool cores = false) {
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
    if (c.pipe && !cores) {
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
    writer_set_encoding(c.utf8 ? TextEncoding::utf8 : TextEncoding::cp932);
    clear_sender_counts();
    seen_clear();  // -n: a run starts with no message written
    if (cores) {
        parallel_shape.segment_bytes = c.segment;
        parallel_shape.workers = c.workers;
        r.waiting = filter_log_in_parallel(in, out, c.settings.switches, {}).title_block_waiting;
        parallel_shape = ParallelShape{};
    } else {
        r.waiting = filter_log_in_blocks(in, out, c.settings.switches, c.block).title_block_waiting;
    }
    // -c: the count comes after the log, as a run writes it.
    if (c.settings.switches.count_senders) {
        writer_open(out);
        write_sender_counts();
        writer_flush();
    }
    writer_set_encoding(TextEncoding::cp932);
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

// What the model says a run on the case writes, the count of -c included.
ModelResult model_run(const Case& c) {
    ModelResult want = model_filter(c.log(), c.settings);
    // Under -8 the log's output and the count are each one stream.
    if (c.utf8) want.out = reference_stream_utf8(want.out);
    if (c.settings.switches.count_senders) {
        const std::string counts = model_counts(want.senders);
        want.out += c.utf8 ? reference_stream_utf8(counts) : counts;
    }
    return want;
}

bool differs(const Case& c) {
    ModelResult want = model_run(c);
    for (bool cores : {false, true}) {
        ModelResult got = run_program(c, cores);
        if (want.out != got.out || want.waiting != got.waiting) return true;
    }
    return false;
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
        for (bool FilterSettings::*answer :
             {&FilterSettings::list_headers, &FilterSettings::count_senders, &FilterSettings::each_message_once}) {
            if (!(c.settings.switches.*answer)) continue;
            Case t = c;
            t.settings.switches.*answer = false;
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
        if (c.utf8) {
            Case t = c;
            t.utf8 = false;
            if (still_fails(t)) c = t, progress = true;
        }
        for (std::size_t segment : {std::size_t{1}, std::size_t{64}}) {
            if (c.segment == segment) continue;
            Case t = c;
            t.segment = segment;
            if (still_fails(t)) c = t, progress = true;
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
    if (s.switches.list_headers) text += " -l";
    if (s.switches.count_senders) text += " -c";
    if (s.switches.each_message_once) text += " -n";
    if (c.utf8) text += " -8";
    for (const auto& id : s.ids) text += " -i " + escaped(id);
    for (const auto& h : s.handles) text += " -u " + escaped(h);
    for (const auto& k : s.keywords) text += " -k " + escaped(k);
    text += "\nread blocks: " + (c.pipe ? std::string("pipe") : std::to_string(c.block));
    ModelResult want = model_run(c);
    text += "\nmodel:   " + escaped(want.out) + (want.waiting ? " (waiting)" : "");
    ModelResult got = run_program(c);
    text += "\nprogram: " + escaped(got.out) + (got.waiting ? " (waiting)" : "");
    got = run_program(c, true);
    text += "\non " + std::to_string(c.workers) + " cores, segments of " + std::to_string(c.segment) +
            " bytes: " + escaped(got.out) + (got.waiting ? " (waiting)" : "");
    return text;
}

// The program in each variant of the vector code.
class LoopModel : public InEachVectors {};
KESTORIN_IN_EACH_VECTORS(LoopModel);

TEST_P(LoopModel, ProgramAgreesWithTheModel) {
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
TEST(Model, FollowsTheLineRules) {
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

// -n in the model: what is one message, what a repeat and a title list.
TEST(Model, WritesEachMessageOnce) {
    const std::string spring = "00012/00015 ABC01234  piyoko           spring\r\n";
    const std::string spring_reread = "00012/00019 ABC01234  piyoko           spring\n";  // two evenings on, LF
    const std::string lunch = "001/023   XYZ98765  Sato              lunch\r\n";
    const std::string lunch_reread = "001/031   XYZ98765  Sato              lunch\r\n";
    ModelSettings s;
    s.switches.invert = true;
    s.switches.each_message_once = true;
    // A title list, the messages, the room read again: each message once,
    // from its first copy; the text before the first header as ever.
    const std::string evening = "login\r\n" + spring + lunch + spring + " \t\r\nhello\r\nbye\r\n" + lunch + "noon\r\n" +
                                spring_reread + "hello\n" + "bye\n" + lunch_reread + "\r\nnoon\r\n" + spring;
    EXPECT_EQ(model_filter(evening, s).out, "login\r\n" + spring + " \t\r\nhello\r\nbye\r\n" + lunch + "noon\r\n");
    // The same header with another first body line is another message.
    EXPECT_EQ(model_filter(spring + "hello\r\n" + spring + "goodbye\r\n", s).out,
              spring + "hello\r\n" + spring + "goodbye\r\n");
    // One set for the logs of a run: the second log's copy is a repeat.
    ModelSeen seen;
    EXPECT_EQ(model_filter(spring + "hello\r\n", s, seen).out, spring + "hello\r\n");
    EXPECT_EQ(model_filter(spring_reread + "hello\n" + lunch + "noon\r\n", s, seen).out, lunch + "noon\r\n");
    // A prompt inside a dropped message turns the display on, as ever.
    s.switches.prompt_tracking = true;
    EXPECT_EQ(model_filter(spring + "hello\r\n" + spring_reread + "hello\n- FSIG012 MES(10):\nafter\n", s).out,
              spring + "hello\r\n- FSIG012 MES(10):\nafter\n");
    s.switches.prompt_tracking = false;
    // -c counts each message once, and no title-list entry.
    s.switches.count_senders = true;
    ModelResult r = model_filter(evening, s);
    EXPECT_EQ(model_counts(r.senders), "      1 ABC01234  piyoko\n      1 XYZ98765  Sato\n      2 total\n");
    // -t: one title block an identity, none for a title-list entry; the line
    // a title block takes is the body's first, even when it looks like a
    // header, and when the block is dropped it is a header again.
    s.switches.count_senders = false;
    s.switches.invert = false;
    s.switches.titles_always = true;
    r = model_filter(spring + "\r\n" + lunch + "noon\r\n" + lunch_reread + "noon\r\n" + spring, s);
    EXPECT_EQ(r.out, lunch + "noon\r\n\r\n\r\n\r\n");
    EXPECT_FALSE(r.waiting);
    r = model_filter(spring + lunch + "\r\n" + spring + lunch + "x\r\n", s);
    EXPECT_EQ(r.out, spring + lunch + "\r\n\r\n\r\n" + lunch + "x\r\n\r\n\r\n\r\n");
}

}  // namespace
