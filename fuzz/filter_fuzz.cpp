// The filter loop on an arbitrary log, through the real reader and writer,
// checked against the line-at-a-time model of the tests in every variant of
// the vector code the processor can run, and on several cores in segments.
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
#include "support/loop_model.h"
#include "support/model_criteria.h"
#include "support/switches.h"
#include "textio/vector_choice.h"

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
    // In every variant of the vector code the processor runs.
    for (Vectors vectors : ALL_VECTORS) {
        if (!vectors_run_here(vectors)) continue;
        use_vectors(vectors);
        seen_clear();  // -n: each run starts with no message written
        int in = memory_file(log);
        int out = memory_file("");
        ModelResult got;
        FilterResult result = filter_log_in_blocks(in, out, s.switches, blocks[pick & 7]);
        got.waiting = result.title_block_waiting;
        got.out = contents(out);
        close(in);
        close(out);
        const std::string in_variant = std::string(" (vectors ") + vectors_name(vectors) + ")";
        if (result.read_failed || result.write_failed) wrong("reading or writing a memory file failed" + in_variant);
        if (got.out != want.out || got.waiting != want.waiting)
            wrong("output differs from the model" + in_variant + "\nmodel:   " + escaped(want.out) +
                  (want.waiting ? " (waiting)" : "") + "\nprogram: " + escaped(got.out) +
                  (got.waiting ? " (waiting)" : ""));
    }
    // On several cores, the log cut after every newline, and into segments
    // of a size the log picks.
    static const std::size_t segments[] = {1, 2, 64, 1000, 4096};
    for (std::size_t segment : {std::size_t{1}, segments[log.size() % 5]}) {
        parallel_shape = ParallelShape{segment, 3, host_read_at};
        seen_clear();
        int in = memory_file(log);
        int out = memory_file("");
        ModelResult got;
        FilterResult result = filter_log_in_parallel(in, out, s.switches, {});
        parallel_shape = ParallelShape{};
        got.waiting = result.title_block_waiting;
        got.out = contents(out);
        close(in);
        close(out);
        const std::string where = " (on cores, segments of " + std::to_string(segment) + ")";
        if (result.read_failed || result.write_failed) wrong("reading or writing a memory file failed" + where);
        if (got.out != want.out || got.waiting != want.waiting)
            wrong("output differs from the model" + where + "\nmodel:   " + escaped(want.out) +
                  (want.waiting ? " (waiting)" : "") + "\nprogram: " + escaped(got.out) +
                  (got.waiting ? " (waiting)" : ""));
    }
    return 0;
}
