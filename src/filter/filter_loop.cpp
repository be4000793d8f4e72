#include "filter/filter_loop.h"

#include <array>

#include "filter/header.h"
#include "filter/match.h"
#include "filter/criteria.h"
#include "filter/sender_count.h"
#include "filter/templates.h"
#include "textio/line_reader.h"
#include "textio/writer.h"

namespace {
std::array<char, 256 * 1024 + LINE_WINDOW_BYTES> log_buffer;
LineReader log_reader;

constexpr ByteRanges MES_PROMPT = compile_template(TPL_MES_PROMPT);
constexpr ByteRanges ROOM_HEADING = compile_template(TPL_ROOM_HEADING);
constexpr ByteRanges CCS_PROMPT = compile_template(TPL_CCS_PROMPT);
constexpr ByteRanges WIDE_PROMPT = compile_template(TPL_WIDE_PROMPT);

// Under prompt tracking the reader stops at lines that begin like a prompt.
// Each is looked for by a byte seldom found there in text: ASCII "-" or "C"
// first, or the second byte of a full-width sign (the first, 81, begins
// many lines).
constexpr std::array<Stop, 4> PROMPT_STOPS = {
    Stop{MES_PROMPT, 0},
    Stop{ROOM_HEADING, 1},
    Stop{CCS_PROMPT, 0},
    Stop{WIDE_PROMPT, 1},
};
// Room for them beside the four header layouts.
static_assert(PROMPT_STOPS.size() + 4 <= MAX_STOPS);
}  // namespace

bool is_display_on_prompt(const Line& line) {
    return match_template(line, MES_PROMPT) || match_template(line, ROOM_HEADING);
}

bool is_display_off_prompt(const Line& line) {
    return match_template(line, CCS_PROMPT) || match_template(line, WIDE_PROMPT);
}

// The writer may still point into the read buffer, so it takes its bytes out
// before the reader moves them.
static bool next_line(Line& line) {
    if (reader_will_move(log_reader)) writer_settle();
    return read_line(log_reader, line);
}

// The header line, the line after it unless it is a Home Party header, and
// three newlines in the header's own line-end style. Under -l and -c the
// block is taken from the input all the same, but nothing of it is written.
static bool write_title_block(const Line& header, HeaderKind kind, bool written) {
    bool crlf = header.crlf;
    if (written) writer_put(header.out);
    if (kind != HeaderKind::home_party) {
        Line next;
        if (!next_line(next)) return false;
        if (written) writer_put(next.out);
    }
    if (written) writer_put(crlf ? "\r\n\r\n\r\n" : "\n\n\n");
    return true;
}

// -l: the header line alone, after the log's name and ":" when it has one,
// and always ending in a newline (a header cut by the 1023-byte rule, or the
// input's last line, may have none).
static void list_header(const Line& header, std::string_view name) {
    if (!name.empty()) {
        writer_put_verbatim(name);
        writer_put_verbatim(":");
    }
    writer_put(header.out);
    if (!header.newline) writer_put("\n");
}

FilterResult filter_log(int input, int output, const FilterSettings& settings, std::string_view name) {
    return filter_log_in_blocks(input, output, settings, log_buffer.size(), name);
}

FilterResult filter_log_in_blocks(int input, int output, const FilterSettings& settings, std::size_t block_bytes,
                                  std::string_view name) {
    if (block_bytes == 0 || block_bytes > log_buffer.size()) block_bytes = log_buffer.size();
    if (block_bytes <= LINE_WINDOW_BYTES) block_bytes = LINE_WINDOW_BYTES + 1;
    reader_open(log_reader, input, log_buffer.data(), block_bytes);
    log_reader.before_wait = [] { writer_send(); };
    // Only a line that meets a stop can be a header or a prompt; the others
    // leave the display as it is, so they go by as whole runs.
    LineStops stops;
    add_header_stops(stops, settings);
    if (settings.prompt_tracking)
        for (const Stop& stop : PROMPT_STOPS) stops.stops[stops.size++] = stop;
    reader_set_stops(log_reader, stops);
    writer_open(output);
    FilterResult result;
    // -l and -c write the headers of the messages, or nothing, in their place.
    const bool messages = !settings.list_headers && !settings.count_senders;
    bool display = settings.initial_display;
    Line line;
    while (!writer_failed()) {
        std::string_view run = read_run(log_reader);
        if (display && messages && !run.empty()) writer_put(run);
        if (!next_line(line)) break;
        HeaderKind kind = classify_header(line, settings);
        if (kind != HeaderKind::none) {
            // The message before this header is whole: a write may end here.
            writer_boundary();
            display = header_selected(line, kind) != settings.invert;
            if (!display && settings.titles_always && !write_title_block(line, kind, messages)) {
                result.title_block_waiting = true;
                break;
            }
            if (display && !messages) {
                if (settings.list_headers) list_header(line, name);
                if (settings.count_senders && !count_sender(line, kind)) {
                    result.senders_overflowed = true;
                    break;
                }
                continue;
            }
        } else if (settings.prompt_tracking) {
            if (is_display_on_prompt(line))
                display = true;
            else if (is_display_off_prompt(line))
                display = false;
        }
        if (display && messages) writer_put(line.out);
    }
    result.write_failed = !writer_flush();
    result.write_error = writer_error();
    result.read_failed = log_reader.failed;
    result.read_error = log_reader.error;
    return result;
}
