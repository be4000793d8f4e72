#include "filter/filter_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "filter/criteria.h"
#include "filter/header.h"
#include "filter/parallel_filter.h"
#include "filter/seen_messages.h"
#include "log_lines.h"
#include "support/descriptors.h"
#include "support/each_vectors.h"
#include "support/files.h"
#include "support/loop_model.h"
#include "support/model_criteria.h"

namespace {

// A file read in one pass or, cut into segments (of segment bytes, 1: a
// segment after every newline), on several cores; or a pipe.
enum class Source { file, cores, pipe };

// The switches a case hands to the filter, set by its setup.
FilterSettings switches;

// On several cores, the threads the system starts before it refuses one
// (-1: every one): the 3 workers first, then under -n a thread for each
// half of the set, which the replay stands in for where one is refused.
int threads_given = -1;
std::atomic<int> threads_left{0};
bool start_while_any_left(HostThread& thread, void (*body)(void*), void* context) {
    return threads_left.fetch_sub(1) > 0 && host_start_thread(thread, body, context);
}

struct Filtered {
    std::string out;
    bool waiting;
    bool read_failed;
    bool selected;
    long long ctrl_z_unread;
    bool out_of_memory;
};

// Joins the pieces without adding anything, so each piece carries its own line ending. A case
// leaves a line open simply by omitting the newline, as with {pre, yamada, "tail"}.
std::string cat(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l;
    return s;
}

// The newlines that close a title block. NL3 is expected after a header ending in LF or in no
// newline at all, CRLF3 after one ending in CR LF.
const std::string NL3 = "\n\n\n";
const std::string CRLF3 = "\r\n\r\n\r\n";

// One row of a table. The setup is a plain function pointer, so its lambda cannot capture; it
// reaches the run through the file-level switches and the add_ functions. How the input is split
// into strings has no effect on the run, since cat() joins them first.
struct LoopCase {
    const char* what;
    void (*setup)();  // switches and criteria of the run; nullptr: defaults
    std::vector<std::string> in;
    std::vector<std::string> out;
    bool waiting = false;
};

// Every test here runs in each variant of the vector code.
class FilterLog : public InEachVectors {
protected:
    // Tables and switches outlive a single test, so leftovers from an earlier one would select
    // messages here.
    void SetUp() override {
        InEachVectors::SetUp();
        clear_search_tables();
        switches = FilterSettings{};
        dir_ = scratch_dir();
    }

    // Runs the loop on real descriptors: the input from a file or a pipe, the
    // output into a file.
    Filtered filter(const std::string& input, Source source, std::size_t block = 0) {
        int in = -1;
        std::thread feeder;
        if (source != Source::pipe) {
            write_file(dir_ + "/in.log", input);
            in = open_to_read(dir_ + "/in.log");
        } else {
            int ends[2];
            if (!make_pipe(ends)) ADD_FAILURE() << "no pipe";
            in = ends[0];
            feeder = std::thread([fd = ends[1], &input] {
                for (std::size_t done = 0; done < input.size();) {
                    long n = write_fd(fd, input.data() + done, input.size() - done);
                    if (n <= 0) break;
                    done += static_cast<std::size_t>(n);
                }
                close_fd(fd);
            });
        }
        EXPECT_GE(in, 0);
        const std::string out_path = dir_ + "/out.log";
        int out = create_to_write(out_path);
        EXPECT_GE(out, 0);
        FilterResult result;
        seen_clear();  // each a run of its own
        if (source == Source::cores) {
            parallel_shape.segment_bytes = segment;
            parallel_shape.workers = 3;
            if (threads_given >= 0) {
                threads_left = threads_given;
                parallel_shape.start_thread = start_while_any_left;
            }
            result = filter_log_in_parallel(in, out, switches, {});
            parallel_shape = ParallelShape{};
        } else {
            result = filter_log_in_blocks(in, out, switches, block);
        }
        close_fd(out);
        // A loop stopped early (no room for -n) leaves the rest in the pipe.
        if (feeder.joinable()) {
            char rest[4096];
            while (read_fd(in, rest, sizeof rest) > 0) {
            }
            feeder.join();
        }
        close_fd(in);
        return {read_file(out_path), result.title_block_waiting, result.read_failed, result.selected,
                result.ctrl_z_unread, result.out_of_memory};
    }

    // Runs one case from all three sources. The tables are cleared inside the loop, since setup
    // runs again each time and would otherwise add its criteria on top of those of the previous
    // source. The read_failed flag is not compared here; the last test covers it.
    void check(const LoopCase& c) {
        for (Source source : {Source::file, Source::cores, Source::pipe}) {
            const char* from = source == Source::file ? " (file)" : source == Source::cores ? " (cores)" : " (pipe)";
            clear_search_tables();
            switches = FilterSettings{};
            if (c.setup != nullptr) c.setup();
            Filtered f = filter(cat(c.in), source);
            EXPECT_EQ(f.out, cat(c.out)) << c.what << from;
            EXPECT_EQ(f.waiting, c.waiting) << c.what << from;
        }
    }

    // Holds in.log and out.log, which successive runs of a test write anew.
    std::string dir_;
    // Segment size for Source::cores. The value 1 makes every line start a segment; two tests
    // below go through larger sizes.
    std::size_t segment = 1;

    // Text before the first message: "＊＊ 会議室ログ ＊＊" ("** room log **").
    const std::string pre = sjis("＊＊ 会議室ログ ＊＊\n");
    // A 5-digit room message from 山田太郎, "会議のお知らせ" (notice of a meeting).
    const std::string yamada = room5_header("ABC01234", "山田太郎", "会議のお知らせ") + "\n";
    const std::string y1 = sjis("明日は十時から会議です。\n");  // "the meeting is at ten tomorrow."
    const std::string y2 = sjis("遅れないでください。\n");      // "please be on time."
    // A 3-digit room message from 佐藤花子, "昼食について" (about lunch).
    const std::string sato = room3_header("XYZ00001", "佐藤花子", "昼食について") + "\n";
    const std::string s1 = sjis("弁当を注文します。\n");    // "I will order lunch boxes."
    const std::string s2 = sjis("締め切りは正午です。\n");  // "orders close at noon."
    // A home party message, "山田のホームパーティー" (Yamada's home party).
    const std::string party = home_party_header("DEF05678", "山田のホームパーティー") + "\n";
    const std::string p1 = sjis("土曜日に集まりましょう。\n");  // "let's meet on Saturday."
    // A dated listing entry from 鈴木一郎.
    const std::string listing = dated_listing_header("鈴木一郎", "GHI09999") + "\n";
    const std::string l1 = sjis("一覧の続き\n");  // "rest of the listing"
    // Prompts of the terminal session.
    const std::string mes = "- FSIG012 MES(10):\n";
    // With prompt_tracking on, mes and this heading turn the display on, while ccs and wide turn
    // it off.
    const std::string heading = sjis("－会議室01 雑談\n");  // "- room 01 chat"
    const std::string ccs = sjis("CCS(A)> コマンド\n");     // "command"
    const std::string wide = sjis("＞ 続けますか\n");        // "> continue?"
};

KESTORIN_IN_EACH_VECTORS(FilterLog);

// Selection is decided at a header and holds until the next recognised one; text before the first
// header follows initial_display. With a handle that matches yamada, {pre, yamada, y1, y2, sato,
// s1, s2} gives pre by default, then yamada with y1 and y2, and sato ends it.
TEST_P(FilterLog, SelectsWholeMessages) {
    const LoopCase cases[] = {
        {"no criteria: only the text before the first header", nullptr,
         {pre, yamada, y1, sato, s1}, {pre}},
        {"invert and no criteria: everything", [] { switches.invert = true; },
         {pre, yamada, y1, sato, s1}, {pre, yamada, y1, sato, s1}},
        {"-d and no criteria: nothing", [] { switches.initial_display = false; },
         {pre, yamada, y1, sato, s1}, {}},
        {"a handle selects its message up to the next header",
         [] { add_handle(sjis("山田")); }, {pre, yamada, y1, y2, sato, s1, s2},
         {pre, yamada, y1, y2}},
        {"an ID, with -d",
         [] {
             // With the display off at the start, pre disappears, so whatever comes out was
             // selected by the ID.
             switches.initial_display = false;
             add_id("XYZ00001");
         },
         {pre, yamada, y1, sato, s1, s2}, {sato, s1, s2}},
        {"a keyword", [] { add_keyword(sjis("昼食")); }, {pre, yamada, y1, sato, s1},
         {pre, sato, s1}},
        {"invert with a handle",
         [] {
             // Inverting swaps the verdict on headers only: yamada is dropped and sato kept, while
             // pre is still written because no header has been seen yet.
             switches.invert = true;
             add_handle(sjis("山田"));
         },
         {pre, yamada, y1, sato, s1, s2}, {pre, sato, s1, s2}},
        {"a handle and a keyword select two messages",
         [] {
             // Criteria of different types add up: one match is enough, so the handle brings
             // yamada and the keyword brings sato.
             add_handle(sjis("山田"));
             add_keyword(sjis("昼食"));
         },
         {yamada, y1, sato, s1, yamada, y2}, {yamada, y1, sato, s1, yamada, y2}},
        {"a selected message runs through prompts without -b",
         [] { add_handle(sjis("佐藤")); }, {sato, ccs, s1, wide, s2, yamada, y1},
         {sato, ccs, s1, wide, s2}},
        {"-3: a 3-digit header is a body line",
         [] {
             // The sato line no longer counts as a header, so the selection made at yamada runs on
             // through it to the end.
             switches.exclude_room3 = true;
             add_handle(sjis("山田"));
         },
         {yamada, y1, sato, s1}, {yamada, y1, sato, s1}},
        {"-5: a 5-digit header is text before the first header",
         [] {
             // The first yamada line is plain text shown by the initial display. Then sato is
             // selected, and the second yamada line, no header either, cannot end that message.
             // Everything comes out, for two different reasons.
             switches.exclude_room5 = true;
             add_handle(sjis("佐藤"));
         },
         {yamada, y1, sato, s1, yamada, y2}, {yamada, y1, sato, s1, yamada, y2}},
        {"home party selected by ID",
         [] {
             // The ID is given in lower case although the header carries DEF05678, so the match
             // must ignore case.
             switches.enable_home_party = true;
             add_id("def05678");
         },
         {pre, party, p1, sato, s1}, {pre, party, p1}},
        {"home party never selected by a handle",
         [] {
             // The title of party does contain this handle, but the layout has no handle field to
             // compare, so the message stays out.
             switches.enable_home_party = true;
             add_handle(sjis("山田"));
         },
         {pre, party, p1}, {pre}},
        {"without -h a home party header is a body line",
         [] { add_handle(sjis("佐藤")); }, {sato, s1, party, p1}, {sato, s1, party, p1}},
        {"dated listing selected by handle",
         [] {
             switches.enable_dated_listing = true;
             add_handle(sjis("鈴木"));
         },
         {pre, listing, l1, yamada, y1}, {pre, listing, l1}},
        {"dated listing never selected by a keyword",
         [] {
             // The keyword stands in the handle of the listing. Keywords are compared with titles,
             // and this layout has none.
             switches.enable_dated_listing = true;
             add_keyword(sjis("鈴木"));
         },
         {pre, listing, l1}, {pre}},
        {"a last line without newline", [] { switches.invert = true; },
         {pre, yamada, "tail"}, {pre, yamada, "tail"}},
        {"a selected header as the last line, without newline",
         [] {
             switches.initial_display = false;
             add_id("ABC01234");
         },
         {pre, room5_header("ABC01234", "山田太郎", "会議")},
         {room5_header("ABC01234", "山田太郎", "会議")}},
        {"empty input", [] { switches.invert = true; }, {}, {}},
    };
    for (const auto& c : cases) check(c);
}

// With titles_always a selected message comes whole, and an unselected one shrinks to a title
// block: header, the line after it, three newlines. The second line is copied without being
// classified, so it can neither start a message nor switch the display. A home party block has no
// second line.
TEST_P(FilterLog, TitleBlocks) {
    // Headers ending in CR LF, for the cases showing that the closing newlines copy the ending of
    // the header and not that of the second line.
    const std::string sato_crlf = room3_header("XYZ00001", "佐藤花子", "昼食について") + "\r\n";
    const std::string party_crlf = home_party_header("DEF05678", "パーティー") + "\r\n";
    const std::string s1_crlf = sjis("弁当を注文します。\r\n");
    const LoopCase cases[] = {
        {"header, next line and three newlines",
         [] {
             // Here sato is unselected: its header and s1 are written, s2 is dropped, and NL3
             // follows at once, before the next yamada message begins.
             switches.titles_always = true;
             add_handle(sjis("山田"));
         },
         {pre, yamada, y1, y2, sato, s1, s2, yamada, y1},
         {pre, yamada, y1, y2, sato, s1, NL3, yamada, y1}},
        {"the second line is written unexamined, even a selected header",
         [] {
             // The first sato opens a block and takes yamada as its second line. That line would
             // select a message if it were examined; instead the display stays off, y1 is dropped,
             // and the next sato opens a second block.
             switches.titles_always = true;
             switches.initial_display = false;
             add_handle(sjis("山田"));
         },
         {sato, yamada, y1, sato, s1}, {sato, yamada, NL3, sato, s1, NL3}},
        {"a display-on prompt as the second line does not turn the display on",
         [] {
             // Read as a prompt, mes would turn the display on and s1 would follow. As second line
             // it is only copied, so s1 is missing from the output.
             switches.titles_always = true;
             switches.prompt_tracking = true;
             switches.initial_display = false;
         },
         {sato, mes, s1}, {sato, mes, NL3}},
        {"a display-off prompt as the second line is written",
         [] {
             // A prompt that turns the display off is normally not written itself. It appears here
             // because it fills the second line of the block.
             switches.titles_always = true;
             switches.prompt_tracking = true;
         },
         {yamada, wide, y1}, {yamada, wide, NL3}},
        {"with invert a matching header gives the block",
         [] {
             switches.titles_always = true;
             switches.invert = true;
             add_handle(sjis("山田"));
         },
         {yamada, y1, y2, sato, s1}, {yamada, y1, NL3, sato, s1}},
        {"home party: header and three newlines only",
         [] {
             switches.titles_always = true;
             switches.enable_home_party = true;
         },
         {party, p1, sato, s1, s2}, {party, NL3, sato, s1, NL3}},
        {"dated listing: header, next line, three newlines",
         [] {
             switches.titles_always = true;
             switches.enable_dated_listing = true;
         },
         {listing, l1, y1}, {listing, l1, NL3}},
        {"unselected header as the last line: no newlines, waiting",
         [] { switches.titles_always = true; }, {pre, sato}, {pre, sato}, true},
        {"the same without a newline",
         [] { switches.titles_always = true; },
         {room3_header("XYZ00001", "佐藤花子", "昼食")},
         {room3_header("XYZ00001", "佐藤花子", "昼食")}, true},
        {"second line as the last line, without newline",
         [] { switches.titles_always = true; }, {sato, "end"}, {sato, "end", NL3}},
        {"home party as the last line: newlines, not waiting",
         [] {
             // A home party block is complete with its header, so even at the end of the input
             // nothing is waiting and the newlines are written.
             switches.titles_always = true;
             switches.enable_home_party = true;
         },
         {pre, party}, {pre, party, NL3}},
        {"CR LF header: newlines as CR LF",
         [] { switches.titles_always = true; }, {sato_crlf, s1, s2},
         {sato_crlf, s1, CRLF3}},
        {"LF header, CR LF second line: newlines as LF",
         [] { switches.titles_always = true; }, {sato, s1_crlf, s2}, {sato, s1_crlf, NL3}},
        {"CR LF home party header",
         [] {
             switches.titles_always = true;
             switches.enable_home_party = true;
         },
         {party_crlf, p1}, {party_crlf, CRLF3}},
    };
    for (const auto& c : cases) check(c);
}

// Prompts act between headers: one that turns the display on is itself written, one that turns it
// off is not. The next header decides anew, whatever a prompt had set.
TEST_P(FilterLog, PromptsSwitchTheDisplayOutsideHeaders) {
    const LoopCase cases[] = {
        {"before the first header",
         [] {
             // The display starts off, so pre is lost. Then mes turns it on and brings y1, ccs
             // turns it off, and yamada, matching no criterion, keeps it off to the end.
             switches.prompt_tracking = true;
             switches.initial_display = false;
         },
         {pre, mes, y1, ccs, y2, yamada, y1}, {mes, y1}},
        {"off before the first header, then on",
         [] { switches.prompt_tracking = true; }, {pre, ccs, y1, heading, y2},
         {pre, heading, y2}},
        {"on inside an unselected message, until the next header",
         [] {
             switches.prompt_tracking = true;
             switches.initial_display = false;
         },
         {sato, s1, mes, s2, yamada, y1}, {mes, s2}},
        {"off inside a selected message, until the next header",
         [] {
             // The wide prompt silences the rest of the first sato message. The second sato header
             // matches the handle again and turns the display back on, until ccs ends it.
             switches.prompt_tracking = true;
             add_handle(sjis("佐藤"));
         },
         {sato, s1, wide, s2, yamada, y1, sato, s1, ccs, s2}, {sato, s1, sato, s1}},
        {"room heading turns the display on",
         [] {
             switches.prompt_tracking = true;
             switches.initial_display = false;
         },
         {sato, heading, s1}, {heading, s1}},
        {"without -b prompts are ordinary lines",
         [] { switches.initial_display = false; }, {mes, y1, heading, y2}, {}},
        {"near misses of display-on prompts",
         [] {
             // Both lines are one digit short of a prompt, so the display stays off and the output
             // is empty.
             switches.prompt_tracking = true;
             switches.initial_display = false;
         },
         {"- FSIG01 MES(10):\n", y1, sjis("－会議室1 雑談\n"), y2}, {}},
        {"near misses of display-off prompts", [] { switches.prompt_tracking = true; },
         {pre, "CCS(12)>\n", y1, sjis("＜ 続けますか\n"), y2},
         {pre, "CCS(12)>\n", y1, sjis("＜ 続けますか\n"), y2}},
    };
    for (const auto& c : cases) check(c);
}

// Puts the two prompt tests to single lines, without the loop, so a wrong template shows up
// directly and not through missing output.
TEST_P(FilterLog, PromptTemplates) {
    struct Case {
        std::string text;
        // The expected answers of the display-on and the display-off test, in that order.
        bool on, off;
    };
    const Case cases[] = {
        {"- FSIG012 MES(10):", true, false},
        {"- FSIG012 MES(A1): text", true, false},
        {"- FSIG01 MES(10):", false, false},   // five bytes after "- F"
        {"- fSIG012 MES(10):", false, false},  // lower-case f
        {"- FSIG012 MES(1A):", false, false},  // a letter where the digit belongs
        {sjis("－会議室01 雑談"), true, false},
        {sjis("－会議室01"), false, false},     // the space faces the newline
        {sjis("－会議室1 雑談"), false, false}, // one digit
        {"CCS(A)>", false, true},
        {"CCS()>", false, false},
        {"CCS(12)>", false, false},
        {sjis("＞"), false, true},
        {sjis("＞ 続けますか"), false, true},
        {sjis("＜"), false, false},
        {sjis(" ＞"), false, false},
    };
    for (const auto& c : cases) {
        TestLine line(c.text);
        EXPECT_EQ(is_display_on_prompt(line), c.on) << c.text;
        EXPECT_EQ(is_display_off_prompt(line), c.off) << c.text;
    }
}

// A zero byte ends its line for classifying, matching and writing; the rest
// of that read, newline included, is dropped.
TEST_P(FilterLog, ZeroByteEndsItsLine) {
    using namespace std::string_literals;
    // Kept without its newline so it can be split at byte 20, where the ID ends: five digits, a
    // slash, five digits, a space and eight ID bytes make 5+1+5+1+8.
    const std::string yamada_text = room5_header("ABC01234", "山田太郎", "会議のお知らせ");
    // The header cut right after its ID: the template still matches.
    const std::string cut_after_id = yamada_text.substr(0, 20) + "\0"s + yamada_text.substr(20) + "\n";
    // Strings holding a zero need the s suffix, since a conversion from a plain literal stops at
    // the zero. One literal is split after \0 because the digits that follow would otherwise join
    // the octal escape. In the third case "abc", the zero and 1019 bytes of x fill a read of 1023
    // exactly, so "tail" arrives with the next read and survives.
    const LoopCase cases[] = {
        {"the rest of the line and its newline are dropped",
         [] { switches.invert = true; }, {"abc\0def\n"s, "next\n"}, {"abc", "next\n"}},
        {"a zero byte first: nothing is written", [] { switches.invert = true; },
         {"\0abc\n"s, "next\n"}, {"next\n"}},
        {"only the rest of that read is dropped", [] { switches.invert = true; },
         {"abc\0"s + std::string(1019, 'x') + "tail\n"}, {"abc", "tail\n"}},
        {"header cut after its ID is selected by ID",
         [] {
             // The 20 bytes before the zero still hold the whole ID. They are written without a
             // newline, and y1 follows directly.
             switches.initial_display = false;
             add_id("ABC01234");
         },
         {cut_after_id, y1}, {yamada_text.substr(0, 20), y1}},
        {"its handle lies beyond the zero",
         [] {
             // The handle would start at byte 22, past the cut at 20, so there is nothing to
             // compare and the message stays hidden.
             switches.initial_display = false;
             add_handle(sjis("山田"));
         },
         {cut_after_id, y1}, {}},
        {"a zero inside the template: a body line",
         [] { add_handle(sjis("佐藤")); },
         {sato, "00012/00\0" "345 ABC01234\n"s, s1}, {sato, "00012/00", s1}},
        {"a zero inside a prompt",
         [] {
             switches.prompt_tracking = true;
             switches.initial_display = false;
         },
         {"- FSIG012\0 MES(10):\n"s, y1}, {}},
    };
    for (const auto& c : cases) check(c);
}

// A line longer than 1023 bytes arrives in pieces, and each piece is treated as a line of its own:
// it can be a header, or serve as the second line of a title block.
TEST_P(FilterLog, LongLinesAreReadInPiecesOf1023Bytes) {
    const std::string yamada_text = room5_header("ABC01234", "山田太郎", "会議");
    const std::string sato_text = room3_header("XYZ00001", "佐藤花子", "昼食");
    // Fills a line up to exactly n bytes. The text must not be longer than n, or the unsigned
    // subtraction wraps to a huge count.
    auto padded = [](std::string s, std::size_t n) { return s + std::string(n - s.size(), '.'); };
    // A header of 1022 bytes and its newline fit one piece, so s1 is the second line of the block.
    // With 1023 bytes the newline is left for the next piece and becomes that second line, so s1
    // is dropped. CR LF counts as one: 1022 bytes plus CR LF still fit, and the block closes with
    // CRLF3.
    const LoopCase cases[] = {
        // 2000 bytes without newline: 1023 of "x", then a 977-byte header.
        {"the second piece is a header of its own",
         [] {
             // With the display off at the start the 1023 bytes of x vanish, which shows that the
             // rest was classified separately.
             switches.initial_display = false;
             add_id("ABC01234");
         },
         {std::string(1023, 'x') + padded(yamada_text, 977)}, {padded(yamada_text, 977)}},
        {"the first piece is written, the second is an unselected header", nullptr,
         {std::string(1023, 'x') + padded(sato_text, 977)}, {std::string(1023, 'x')}},
        {"a 1023-byte header's newline is the title block's second line",
         [] { switches.titles_always = true; }, {padded(sato_text, 1023) + "\n", s1},
         {padded(sato_text, 1023) + "\n", NL3}},
        {"a 1022-byte header and its newline are one line",
         [] { switches.titles_always = true; }, {padded(sato_text, 1022) + "\n", s1},
         {padded(sato_text, 1022) + "\n", s1, NL3}},
        {"CR LF counts as one byte",
         [] { switches.titles_always = true; }, {padded(sato_text, 1022) + "\r\n", s1},
         {padded(sato_text, 1022) + "\r\n", s1, CRLF3}},
        {"a 1023-byte header before CR LF has no newline of its own",
         [] { switches.titles_always = true; }, {padded(sato_text, 1023) + "\r\n", s1},
         {padded(sato_text, 1023) + "\r\n", NL3}},
    };
    for (const auto& c : cases) check(c);
}

// Line endings come out as they went in, and a CR without LF is an ordinary byte inside its line.
// Byte 0x1A ends the input, so "b" is written and nothing after it. The "c" stands in a string of
// its own because it is a hex digit and would extend the \x1A escape.
TEST_P(FilterLog, LinesAreWrittenBackUnchanged) {
    const LoopCase cases[] = {
        {"CR LF, LF and lone CR kept", [] { switches.invert = true; },
         {"a\r\n", "b\n", "c\rd\r\n", yamada, "\r\n", sato}, {"a\r\n", "b\n", "c\rd\r\n", yamada, "\r\n", sato}},
        {"Ctrl-Z ends the input", [] { switches.invert = true; },
         {"a\r\n", "b\x1A", "c\n", yamada}, {"a\r\n", "b"}},
        {"a CR LF header is selected and written as it came",
         [] { add_id("ABC01234"); },
         {room5_header("ABC01234", "山田太郎", "会議") + "\r\n", y1},
         {room5_header("ABC01234", "山田太郎", "会議") + "\r\n", y1}},
    };
    for (const auto& c : cases) check(c);
}

// Far more than one block of input and of output.
TEST_P(FilterLog, LargeInput) {
    // The expected text grows alongside the input: in each round the yamada message stays whole,
    // while the sato message loses s2 and gains NL3.
    std::string in = pre, expected = pre;
    for (int i = 0; i < 10000; ++i) {
        in += yamada + y1 + y2 + sato + s1 + s2;
        expected += yamada + y1 + y2 + sato + s1 + NL3;
    }
    for (Source source : {Source::file, Source::pipe}) {
        clear_search_tables();
        switches = FilterSettings{};
        switches.titles_always = true;
        add_handle(sjis("山田"));
        Filtered f = filter(in, source);
        // Sizes are compared first, and the texts only as a truth value, so that a mismatch does
        // not print both of them in full.
        EXPECT_EQ(f.out.size(), expected.size());
        EXPECT_TRUE(f.out == expected);
        EXPECT_FALSE(f.waiting);
    }
}

// Block boundaries must fall anywhere without changing a byte: a mixed log
// with CR LF, lone CR, long lines, zero bytes and title blocks, read in
// blocks of many small sizes, against the output at the normal size.
TEST_P(FilterLog, OutputDoesNotDependOnTheBlockSize) {
    // Mixes the awkward shapes by remainders of i. Round 30, for example, adds 1110 bytes of 'e'
    // and, as 30 % 3 is 0, a CR LF: a line read in two pieces, 1023 and 87 bytes. Rounds ending in
    // a lone CR run on into the text that follows.
    std::string in = pre;
    for (int i = 0; i < 400; ++i) {
        in += i % 2 ? yamada : sato;
        in += std::string(static_cast<std::size_t>(i * 37 % 2100), static_cast<char>('a' + i % 26));
        in += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
        in += i % 7 ? y1 : std::string("x\0y\r\n", 6);
        in += i % 5 ? s1 : mes + ccs;
    }
    // Repeats the full set-up before each run, so that block size and source are all that differs
    // between two outputs.
    auto run = [&](std::size_t block, Source source = Source::file) {
        clear_search_tables();
        switches = FilterSettings{};
        switches.titles_always = true;
        switches.prompt_tracking = true;
        add_handle(sjis("山田"));
        return filter(in, source, block).out;
    };
    const std::string normal = run(0);
    // Guards the comparisons below: if nearly nothing were written, equal outputs would prove
    // little.
    ASSERT_GT(normal.size(), in.size() / 4);
    for (std::size_t block : {1025, 1026, 1027, 1500, 2047, 2048, 2049, 4096, 65537}) {
        EXPECT_TRUE(run(block) == normal) << "block size " << block;
    }
    // Segment starts, too, wherever a line may start.
    for (std::size_t bytes : {1, 2, 1023, 1024, 1025, 4096, 65537}) {
        // Read by filter() for Source::cores alone. The block argument stays 0 in these runs.
        segment = bytes;
        EXPECT_TRUE(run(0, Source::cores) == normal) << "segments of " << bytes;
    }
}

// Whether a header was selected, and how much of the file a Ctrl-Z left
// unread, wherever the Ctrl-Z falls against blocks and segments: a header
// after it, or one only shown in a title block, is no selection; a pipe's
// rest is unknown.
TEST_P(FilterLog, TellsWhatWasSelectedAndWhatACtrlZLeft) {
    struct Case {
        const char* what;
        void (*setup)();
        std::string in;
        bool selected;
        long long unread;  // -1: no Ctrl-Z ended the log
    };
    const std::string filler(3000, 'f');
    const std::vector<Case> cases = {
        {"a selected message", [] { add_handle(sjis("山田")); }, pre + sato + s1 + yamada + y1, true, -1},
        {"none selected", [] { add_handle(sjis("鈴木")); }, pre + sato + s1 + yamada + y1, false, -1},
        {"the selected one after a Ctrl-Z", [] { add_handle(sjis("山田")); },
         pre + sato + s1 + filler + "\n\x1A" + yamada + y1, false, static_cast<long long>(yamada.size() + y1.size())},
        {"a DOS log's last byte", [] { add_handle(sjis("山田")); }, pre + yamada + y1 + filler + "\n\x1A", true, 0},
        {"a title block is no selection", [] { switches.titles_always = true; add_handle(sjis("鈴木")); },
         pre + sato + s1 + yamada + y1, false, -1},
        {"-l lists one", [] { switches.list_headers = true; add_handle(sjis("山田")); },
         pre + sato + s1 + yamada + y1 + "\x1A" + filler, true, static_cast<long long>(filler.size())},
    };
    for (const Case& c : cases) {
        for (std::size_t at : {std::size_t{0}, std::size_t{1025}, std::size_t{1100}, std::size_t{2049}}) {
            for (Source source : {Source::file, Source::cores, Source::pipe}) {
                SCOPED_TRACE(std::string(c.what) + ", block " + std::to_string(at) + ", source " +
                             std::to_string(static_cast<int>(source)));
                clear_search_tables();
                switches = FilterSettings{};
                c.setup();
                segment = at == 0 ? 1 : at;
                Filtered f = filter(c.in, source, at);
                EXPECT_EQ(f.selected, c.selected);
                EXPECT_EQ(f.ctrl_z_unread, source == Source::pipe ? -1 : c.unread);
            }
        }
    }
}

// Every line that may turn the display must reach the header and prompt
// tests, wherever it falls against the reader's 64-byte chunks and blocks:
// headers and prompts, lines that miss one by a byte at any column or end
// before it, lines of about 1023 bytes (one with a header after the cut), a
// zero byte, and a header ending the input without a newline. Each probe
// comes with the display on and with it off, starting at the same offset in
// its chunk, for every offset, and at the end of the input; the output is
// held to the model.
TEST_P(FilterLog, LinesThatMayTurnTheDisplayReachTheTests) {
    // The first ID is the sole criterion of the runs below, so headers with the other one, or with
    // a masked ID, do not match.
    const std::string selected = "ABC01234", other = "XYZ00001";
    // The order counts: entries 3, 4, 6 and 7 are picked by index further down, as the room and
    // home party headers with the selected and the other ID.
    const std::vector<std::string> real = {
        room3_header(selected, "佐藤", "昼食"),    room3_header(other, "佐藤", "昼食"),
        room3_header("********", "佐藤", "昼食"),  room5_header(selected, "山田", "会議"),
        room5_header(other, "山田", "会議"),       room5_header("********", "山田", "会議"),
        home_party_header(selected, "パーティー"), home_party_header(other, "パーティー"),
        dated_listing_header("鈴木", selected),    dated_listing_header("鈴木", other),
        "- FSIG012 MES(10):",                      sjis("－会議室01 雑談"),
        "CCS(A)> x",                               sjis("＞"),
    };
    std::vector<std::string> probes;
    for (const std::string& r : real) {
        probes.push_back(r);
        // For each of the first 48 columns, adds two near misses: the line with that one byte
        // changed, and the line ending just before it, which for column 0 is empty.
        for (std::size_t c = 0; c < r.size() && c < 48; ++c) {
            std::string missed = r;
            unsigned char b = static_cast<unsigned char>(r[c]);
            // Just past a digit's range ('/' below '0', ':' above '9'), or the next byte.
            missed[c] = static_cast<char>(b == '0' ? '/' : b == '9' || (b >= '0' && b <= '9' && c % 2) ? ':' : b + 1);
            // A '5' in an odd column turns into ':', which is no digit; in an even column it turns
            // into '6', so that probe can still be a header.
            probes.push_back(missed);
            probes.push_back(r.substr(0, c));
        }
    }
    // Lengths just below and at the 1023-byte limit, as plain text and as a header padded with
    // dots.
    for (std::size_t n : {1021, 1022, 1023}) {
        probes.push_back(std::string(n, 'x'));
        probes.push_back(real[3] + std::string(n - real[3].size(), '.'));
    }
    probes.push_back(std::string(1023, 'x') + real[4]);
    probes.push_back(std::string("00012/0\0" "0345 ABC01234", 20));

    // Three sets of switches are run: the defaults, one with the optional layouts, prompts and
    // title blocks on, and one that excludes both room layouts, inverts, writes no title blocks
    // and starts with the display off.
    FilterSettings all;
    all.enable_home_party = all.enable_dated_listing = all.prompt_tracking = all.titles_always = true;
    FilterSettings others = all;
    others.exclude_room3 = others.exclude_room5 = others.invert = true;
    others.titles_always = false;
    others.initial_display = false;
    for (const FilterSettings& s : {FilterSettings{}, all, others}) {
        // Headers that turn the display on and off.
        const std::string& yes = s.exclude_room5 ? real[6] : real[3];
        const std::string& no = s.exclude_room5 ? real[7] : real[4];
        // With invert the selected ID hides its message, so the two headers change roles.
        const std::string& on = s.invert ? no : yes;
        const std::string& off = s.invert ? yes : no;
        ModelSettings ms;
        ms.switches = s;
        ms.ids = {selected};
        for (std::size_t offset = 0; offset < 64; ++offset) {
            std::string log;
            // A line before the probe, as long as it takes to put the probe at the offset.
            auto put = [&](const std::string& probe, const char* end) {
                // Computes the bytes needed, newline included, to bring the probe to the offset.
                // With 130 bytes in the log and offset 5: 130 % 64 is 2, so 3 bytes, "bb" and a
                // newline, and the probe starts at 133, which is 5 past 128. A result of 0 becomes
                // a full 64 bytes, so there is a line before the probe in every case.
                std::size_t filler = (offset - log.size() % 64 + 64) % 64;
                log += std::string(filler == 0 ? 63 : filler - 1, 'b') + "\n" + probe + end;
            };
            for (std::size_t i = 0; i < probes.size(); ++i) {
                const char* end = i % 3 == 0 ? "\r\n" : "\n";
                // Each probe appears twice, once after a header that turns the display on and once
                // after one that turns it off, so a wrong switch in either direction changes the
                // output.
                log += on + "\n";
                put(probes[i], end);
                log += off + "\n";
                put(probes[i], end);
            }
            for (const std::string& r : real) {
                // The pointer difference is the entry's index; odd entries follow a shown message,
                // even ones a hidden one.
                log += (&r - &real[0]) % 2 ? on + "\n" : off + "\n";
                put(r, "\n");
            }
            put(real[3], "");
            std::string want = model_filter(log, ms).out;
            // The last two on several cores: in segments of 64 bytes, which
            // start wherever the chunks fall, and after every newline, where
            // every line starts a buffer of its own (at any offset alike).
            for (std::size_t block : {0, 1025, 4103, 64, 1}) {
                // With a segment after every newline the offset makes no difference, so a single
                // pass is enough.
                if (block == 1 && offset > 0) continue;
                clear_search_tables();
                add_model_criteria(ms);
                switches = s;
                segment = block;
                // Sizes 64 and 1 go to the cores as segment sizes; 0, 1025 and 4103 are block
                // sizes of a single pass.
                std::string got = filter(log, block < 1025 && block > 0 ? Source::cores : Source::file, block).out;
                EXPECT_TRUE(got == want) << "-3 " << s.exclude_room3 << " -h " << s.enable_home_party << " -v " << s.invert
                                         << ", offset " << offset << ", block " << block << ": " << got.size()
                                         << " bytes, the model " << want.size();
            }
        }
    }
}

// A folder opens as a descriptor but its reads fail. The loop must stop and report that, with
// nothing written even though invert would let any line through.
TEST_P(FilterLog, UnreadableInputEndsTheLoop) {
    switches.invert = true;
    int in = open_folder(dir_);
    ASSERT_GE(in, 0);
    const std::string out_path = dir_ + "/out.log";
    int out = create_to_write(out_path);
    ASSERT_GE(out, 0);
    FilterResult result = filter_log(in, out, switches);
    EXPECT_FALSE(result.title_block_waiting);
    EXPECT_TRUE(result.read_failed);
    close_fd(in);
    close_fd(out);
    EXPECT_EQ(read_file(out_path), "");

    // The counterpart: reaching the normal end of a file is not reported as a failure.
    EXPECT_FALSE(filter("a\n", Source::file).read_failed);
}


// The room's count after the "/" as a later capture shows it.
std::string recount(std::string header, const char* count) {
    const std::size_t slash = header.find('/');
    std::size_t digits = 0;
    while (slash + 1 + digits < header.size() && header[slash + 1 + digits] >= '0' && header[slash + 1 + digits] <= '9')
        ++digits;
    return header.replace(slash + 1, digits, count);
}

// -n -v: every message, once.
void each_once() {
    switches.each_message_once = true;
    switches.invert = true;
}

// -n -t, only 佐藤's messages selected: the others give title blocks.
void titles_for_sato() {
    switches.each_message_once = true;
    switches.titles_always = true;
    add_handle(sjis("佐藤"));
}

TEST_P(FilterLog, EachMessageOnce) {
    const std::string yamada_later = recount(yamada, "00399");
    const std::string sato_later = recount(sato, "031");
    const std::string yamada_crlf = room5_header("ABC01234", "山田太郎", "会議のお知らせ") + "\r\n";
    const std::string y1_crlf = sjis("明日は十時から会議です。\r\n");
    const std::string blank = " \t \n";
    const std::string party_later = home_party_header("DEF05678", "山田のホームパーティー") + "\n";
    const std::string party_other_day = "012  [96/02/31 12:34]  DEF05678      " + sjis("山田のホームパーティー") + "\n";
    const LoopCase cases[] = {
        {"a room read again, its count grown: the first copy stays", each_once,
         {pre, yamada, y1, y2, sato, s1, yamada_later, y1, y2, sato_later, s1, s2},
         {pre, yamada, y1, y2, sato, s1}},
        {"title lists before and after the messages give nothing", each_once,
         {pre, yamada, sato, yamada, y1, sato, s1, yamada_later, sato_later},
         {pre, yamada, y1, sato, s1}},
        {"blank lines before the first body line, and blank-only bodies", each_once,
         {yamada, blank, y1, sato, blank, "\t\n", yamada_later, y1, yamada, std::string("\0x\n", 3), blank},
         {yamada, blank, y1}},
        {"the same header with two first body lines: both", each_once,
         {yamada, y1, yamada_later, y2, yamada, y1, y2}, {yamada, y1, yamada_later, y2}},
        {"a CR LF copy of an LF log", each_once,
         {yamada, y1, y2, yamada_crlf, y1_crlf, sato, s1}, {yamada, y1, y2, sato, s1}},
        {"a Home Party repeat, and its date is no count",
         [] {
             each_once();
             switches.enable_home_party = true;
         },
         {party, p1, party_later, p1, party_other_day, p1}, {party, p1, party_other_day, p1}},
        {"a dated listing repeat",
         [] {
             each_once();
             switches.enable_dated_listing = true;
         },
         {listing, l1, listing, l1, listing, y1}, {listing, l1, listing, y1}},
        {"only the selected take part: the unselected are no first copy",
         [] {
             switches.each_message_once = true;
             add_handle(sjis("佐藤"));
         },
         {yamada, y1, sato, s1, yamada, y1, sato_later, s1, sato, s2}, {sato, s1, sato, s2}},
        {"a line cut by the 1023-byte rule: its first piece",
         each_once,
         {yamada, std::string(1100, 'a') + "\n", yamada_later, std::string(1023, 'a') + "b\n", yamada,
          std::string(1022, 'a') + "\n"},
         {yamada, std::string(1100, 'a') + "\n", yamada, std::string(1022, 'a') + "\n"}},
        // The line a block takes is the message's first body line unless
        // blank, even a header; when the block is a repeat that line is read
        // as ever (a header, a prompt under -b).
        {"title blocks: one an identity, the line a block takes is its body's",
         titles_for_sato,
         {yamada, y1, y2, yamada, yamada_later, y1, sato, s1, sato_later, s1, yamada, blank, y2, yamada_later, y1},
         {yamada, y1, NL3, yamada, yamada_later, NL3, sato, s1, yamada, blank, NL3}},
        {"title blocks: a repeat's next line read as a header", titles_for_sato,
         {yamada, sato, s1, yamada, sato, s2, sato_later, s2}, {yamada, sato, NL3, sato, s2}},
        {"title blocks: a repeat's next line read as a header with a block of its own", titles_for_sato,
         {yamada, yamada_later, y1, yamada, yamada_later, y2}, {yamada, yamada_later, NL3, yamada_later, y2, NL3}},
        {"title blocks: a repeat's next line read as a prompt under -b",
         [] {
             titles_for_sato();
             switches.prompt_tracking = true;
         },
         {yamada, mes, y1, yamada, mes, y2, yamada, wide, y2}, {yamada, mes, NL3, mes, y2, yamada, wide, NL3}},
        {"-b: a display-on prompt in a dropped message turns the display on",
         [] {
             each_once();
             switches.prompt_tracking = true;
         },
         {yamada, y1, mes, s1, yamada_later, y1, y2, mes, s2, ccs, sato, mes},
         {yamada, y1, mes, s1, mes, s2, sato, mes}},
        {"-b: a prompt is a body line like any (a display-off one here)",
         [] {
             each_once();
             switches.prompt_tracking = true;
         },
         {yamada, wide, y1, yamada, y1, yamada, wide, y2}, {yamada, yamada, y1}},
        {"-l: each header once",
         [] {
             each_once();
             switches.list_headers = true;
         },
         {pre, yamada, sato, yamada, y1, sato_later, s1, yamada_later, y1, sato, s1}, {yamada, sato_later}},
        {"-d, and text before the first header is no message",
         [] {
             each_once();
             switches.initial_display = false;
         },
         {pre, y1, yamada, y1, yamada, y1}, {yamada, y1}},
    };
    for (const auto& c : cases) check(c);
    // More blank lines after a header than are looked past: written, and
    // not remembered.
    std::string blanks;
    for (int i = 0; i < 300; ++i) blanks += blank;
    check({"a header with more blank lines than are looked past", each_once,
           {yamada, blanks, y1, yamada, blanks, y1, yamada, blank, y1, yamada, y1},
           {yamada, blanks, y1, yamada, blanks, y1, yamada, blank, y1}});
}

// Looking past a header for its first body line meets the end of the read
// buffer or of a segment anywhere: the held header and blank lines of one
// pass, and the lines a segment's worker reads past its end, give what the
// whole read in one piece gives.
TEST_P(FilterLog, EachMessageOnceWhereverBuffersEnd) {
    std::string in = pre;
    const std::string wide_blank = std::string(300, ' ') + "\t\r\n";
    for (int i = 0; i < 60; ++i) {
        const std::string& header = i % 3 == 2 ? sato : yamada;
        in += recount(header, i % 2 ? "777" : "012");
        // Title lists, blank runs across blocks, repeats, and new first lines.
        for (int b = 0; b < i % 7; ++b) in += i % 2 ? wide_blank : std::string("\n");
        if (i % 5 != 4) in += i % 4 == 0 ? y1 : sjis("行 ") + std::to_string(i % 9) + "\n";
        if (i % 6 == 1) in += mes;
    }
    auto run = [&](std::size_t block, Source source, bool titles) {
        clear_search_tables();
        switches = FilterSettings{};
        switches.each_message_once = true;
        switches.titles_always = titles;
        switches.prompt_tracking = !titles;
        switches.invert = true;
        if (titles) add_handle(sjis("山田"));
        return filter(in, source, block).out;
    };
    for (bool titles : {false, true}) {
        const std::string whole = run(sizeof(void*) << 20, Source::file, titles);
        ASSERT_GT(whole.size(), in.size() / 8);
        ASSERT_LT(whole.size(), in.size() / 2);
        for (std::size_t block : {1025, 1100, 2049})
            EXPECT_TRUE(run(block, Source::file, titles) == whole) << "block size " << block;
        EXPECT_TRUE(run(0, Source::pipe, titles) == whole) << "pipe";
        for (std::size_t bytes : {1, 301, 4096}) {
            segment = bytes;
            EXPECT_TRUE(run(0, Source::cores, titles) == whole) << "segments of " << bytes << (titles ? " (-t)" : "");
        }
        // Neither half of the set with a thread of its own, or the first only.
        for (int threads : {3, 4}) {
            threads_given = threads;
            segment = 301;
            EXPECT_TRUE(run(0, Source::cores, titles) == whole) << threads << " threads" << (titles ? " (-t)" : "");
            threads_given = -1;
        }
    }
}

// When the set cannot grow, the run stops at the header that needed room,
// after the messages before it, whole, on one pass and on several cores.
TEST_P(FilterLog, EachMessageOnceOutOfRoom) {
    auto message = [&](int i) { return yamada + std::to_string(i) + "\n"; };
    // The identities the set has room for under the limit, asked in order.
    seen_shape.limit_bytes = SEEN_FIXED_BYTES + 64 * 1024;
    seen_clear();
    int room = 0;
    const std::string_view header(yamada.data(), yamada.size() - 1);
    while (seen_add(message_identity(HeaderKind::room5, header, std::to_string(room))) == Seen::first) ++room;
    ASSERT_GT(room, 1000);
    ASSERT_LT(room, 8000);
    // The repeats among them take none.
    std::string in, written;
    for (int i = 0; i < 1000; ++i) in += message(i);
    written = in;
    for (int i = 0; i < 1000; ++i) in += message(i);
    for (int i = 1000; i < 8000; ++i) {
        in += message(i);
        if (i < room) written += message(i);
    }
    // On cores also with neither half of the set with a thread of its own,
    // or the first only.
    for (int threads : {-1, 3, 4}) {
        for (Source source : {Source::file, Source::cores, Source::pipe}) {
            if (threads >= 0 && source != Source::cores) continue;
            switches = FilterSettings{};
            switches.each_message_once = true;
            switches.invert = true;
            segment = 4096;
            threads_given = threads;
            const Filtered f = filter(in, source);
            threads_given = -1;
            EXPECT_TRUE(f.out_of_memory) << static_cast<int>(source) << ", " << threads << " threads";
            EXPECT_TRUE(f.out == written) << f.out.size() << " bytes, not " << written.size() << " from "
                                          << static_cast<int>(source) << ", " << threads << " threads";
        }
    }
    seen_shape = SeenShape{};
}
}  // namespace
