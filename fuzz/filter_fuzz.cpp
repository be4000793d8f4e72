// The filter loop on an arbitrary log, through the real reader and writer,
// checked against the line-at-a-time model of the tests in every variant of
// the vector code the processor can run, and on several cores in segments,
// with the output in UTF-8 (-8) too.
//
// Byte 0 holds the switches (-3 -5 -h -m -v -t -d -b, one bit each); byte 1
// the read block size (low 3 bits), which criteria are taken from the
// headers of the log itself (the next four), so that selections really
// happen, and -n (the top bit).
#include <cstdint>
#include <string>

#include "filter/filter_loop.h"
#include "filter/header.h"
#include "filter/parallel_filter.h"
#include "filter/criteria.h"
#include "filter/seen_messages.h"
#include "fuzz_support.h"
#include "support/cp932_reference.h"
#include "support/loop_model.h"
#include "support/model_criteria.h"
#include "support/switches.h"
#include "vectors/vector_choice.h"
#include "textio/writer.h"

namespace {

std::string without_trailing_blanks(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool valid_id(const std::string& s) {
    if (s.size() != 8) return false;
    for (std::size_t i = 0; i < 8; ++i) {
        char c = s[i];
        bool ok = i < 3 ? ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// Criteria cut from the headers the model finds: the IDs, handles and pieces
// of titles of every n-th header, as the choice bits say.
void criteria_from_log(std::string_view log, unsigned choice, ModelSettings& s) {
    bool ids = choice & 1, handles = choice & 2, keywords = choice & 4;
    unsigned every = 1 + ((choice >> 3) & 1);
    unsigned n = 0;
    for (const ModelLine& line : model_lines(log)) {
        ModelKind kind = model_header(line, s);
        if (kind == ModelKind::none || n++ % every != 0) continue;
        ModelFields f = model_fields(line, kind);
        if (ids && valid_id(f.id) && s.ids.size() < 30) s.ids.push_back(f.id);
        std::string h = without_trailing_blanks(f.handle);
        if (handles && !h.empty() && s.handles.size() < 20) s.handles.push_back(h.substr(n % h.size()));
        std::string t = without_trailing_blanks(f.title);
        if (keywords && !t.empty() && s.keywords.size() < 20) s.keywords.push_back(t.substr(n % t.size(), 1 + n % 7));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const unsigned flags = data[0], pick = data[1];
    const std::string_view log(reinterpret_cast<const char*>(data) + 2, size - 2);

    ModelSettings s;
    for (std::size_t bit = 0; bit < SWITCHES.size(); ++bit)
        if (flags & (1u << bit)) give(s.switches, SWITCHES[bit]);
    s.switches.each_message_once = pick & 0x80;
    criteria_from_log(log, pick >> 3, s);

    static const std::size_t blocks[] = {0, 1025, 1026, 1027, 1500, 2047, 2048, 4099};
    clear_search_tables();
    if (!add_model_criteria(s)) wrong("a criteria table refused a criterion within its capacity");

    const ModelResult want = model_filter(log, s);
    // -8: the same output as one stream converted to UTF-8.
    ModelResult want_utf8 = want;
    want_utf8.out = reference_stream_utf8(want.out);
    // One run into a memory file, on one pass (block > 0 or the normal
    // size) or on several cores (segment > 0), held to the model.
    auto check = [&](const std::string& where, bool utf8, std::size_t block, std::size_t segment) {
        seen_clear();  // -n: each run starts with no message written
        writer_set_encoding(utf8 ? TextEncoding::utf8 : TextEncoding::cp932);
        int in = memory_file(log);
        int out = memory_file("");
        FilterResult result;
        if (segment > 0) {
            parallel_shape = ParallelShape{segment, 3, host_read_at};
            result = filter_log_in_parallel(in, out, s.switches, {});
            parallel_shape = ParallelShape{};
        } else {
            result = filter_log_in_blocks(in, out, s.switches, block);
        }
        writer_set_encoding(TextEncoding::cp932);
        ModelResult got;
        got.waiting = result.title_block_waiting;
        got.out = contents(out);
        close(in);
        close(out);
        const ModelResult& expected = utf8 ? want_utf8 : want;
        const std::string said = where + (utf8 ? ", -8" : "");
        if (result.read_failed || result.write_failed) wrong("reading or writing a memory file failed" + said);
        if (got.out != expected.out || got.waiting != expected.waiting)
            wrong("output differs from the model" + said + "\nmodel:   " + escaped(expected.out) +
                  (expected.waiting ? " (waiting)" : "") + "\nprogram: " + escaped(got.out) +
                  (got.waiting ? " (waiting)" : ""));
    };
    // In every variant of the vector code the processor runs, in Shift-JIS
    // and in UTF-8; and in UTF-8 on several cores, the log cut after every
    // newline, in one variant an input, each in turn (a run on cores costs
    // many times one pass).
    int variants = 0;
    for (Vectors vectors : ALL_VECTORS) variants += vectors_run_here(vectors) ? 1 : 0;
    int variant = 0;
    for (Vectors vectors : ALL_VECTORS) {
        if (!vectors_run_here(vectors)) continue;
        use_vectors(vectors);
        const std::string in_variant = std::string(" (vectors ") + vectors_name(vectors) + ")";
        for (bool utf8 : {false, true}) check(in_variant, utf8, blocks[pick & 7], 0);
        if (variant++ == static_cast<int>(log.size() % static_cast<std::size_t>(variants)))
            check(in_variant + " (on cores, segments of 1)", true, 0, 1);
    }
    // On several cores, the log cut after every newline, and into segments
    // of a size the log picks.
    static const std::size_t segments[] = {1, 2, 64, 1000, 4096};
    for (std::size_t segment : {std::size_t{1}, segments[log.size() % 5]})
        check(" (on cores, segments of " + std::to_string(segment) + ")", false, 0, segment);
    return 0;
}
