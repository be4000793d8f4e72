#include "filter/filter_loop.h"

#include <array>

#include "filter/header.h"
#include "filter/log_plan.h"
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

// What the loop writes goes to the writer (one pass over the whole log), or
// into a plan (a stretch read apart, log_plan.h): the same loop for both.
namespace {
struct ToWriter {
    std::string_view name;  // the log's, for -l
};
}  // namespace

static void out_put(ToWriter&, std::string_view bytes, bool) { writer_put(bytes); }
static void out_boundary(ToWriter&) { writer_boundary(); }
static void out_settle(ToWriter&) { writer_settle(); }
static void out_list(ToWriter& out, const Line& header, HeaderKind) { list_header(header, out.name); }
static bool out_count(ToWriter&, const Line& header, HeaderKind kind) { return count_sender(header, kind); }
static bool out_stopped(const ToWriter&) { return writer_failed(); }

static void out_put(PlanRecorder& out, std::string_view bytes, bool if_shown) { record_put(out, bytes, if_shown); }
static void out_boundary(PlanRecorder& out) { record_boundary(out); }
static void out_settle(PlanRecorder& out) { record_settle(out); }
static void out_list(PlanRecorder& out, const Line& header, HeaderKind kind) {
    record_header(out, PlanAct::list, header, kind);
}
// Whether the table has room is known only where it is kept, in order.
static bool out_count(PlanRecorder& out, const Line& header, HeaderKind kind) {
    record_header(out, PlanAct::count, header, kind);
    return true;
}
static bool out_stopped(const PlanRecorder& out) { return out.stopped(out); }

// What the output points at in the read buffer is taken out of it before the
// reader moves its bytes.
template <class Out>
static bool next_line(LineReader& reader, Out& out, Line& line) {
    if (reader_will_move(reader)) out_settle(out);
    return read_line(reader, line);
}

// The header line, the line after it unless it is a Home Party header, and
// three newlines in the header's own line-end style. Under -l and -c the
// block is taken from the input all the same, but nothing of it is written.
template <class Out>
static bool write_title_block(LineReader& reader, Out& out, const Line& header, HeaderKind kind, bool written) {
    bool crlf = header.crlf;
    if (written) out_put(out, header.out, false);
    if (kind != HeaderKind::home_party) {
        Line next;
        if (!next_line(reader, out, next)) return false;
        if (written) out_put(out, next.out, false);
    }
    if (written) out_put(out, crlf ? "\r\n\r\n\r\n" : "\n\n\n", false);
    return true;
}

void list_header(const Line& header, std::string_view name) {
    if (!name.empty()) {
        writer_put_verbatim(name);
        writer_put_verbatim(":");
    }
    writer_put(header.out);
    if (!header.newline) writer_put("\n");
}

LineStops filter_stops(const FilterSettings& settings) {
    // Only a line that meets a stop can be a header or a prompt; the others
    // leave the display as it is, so they go by as whole runs.
    LineStops stops;
    add_header_stops(stops, settings);
    if (settings.prompt_tracking)
        for (const Stop& stop : PROMPT_STOPS) stops.stops[stops.size++] = stop;
    return stops;
}

// The loop over the reader's lines, from a display, to the end of its data
// or until the output stops it. Answers the display it ended with.
template <class Out>
static Display filter_lines(LineReader& reader, const FilterSettings& settings, Display display, Out& out,
                            FilterResult& result) {
    // -l and -c write the headers of the messages, or nothing, in their place.
    const bool messages = !settings.list_headers && !settings.count_senders;
    Line line;
    while (!out_stopped(out)) {
        std::string_view run = read_run(reader);
        if (display != Display::off && messages && !run.empty()) out_put(out, run, display == Display::as_before);
        if (!next_line(reader, out, line)) break;
        HeaderKind kind = classify_header(line, settings);
        if (kind != HeaderKind::none) {
            // The message before this header is whole: a write may end here.
            out_boundary(out);
            display = header_selected(line, kind) != settings.invert ? Display::on : Display::off;
            if (display == Display::on) result.selected = true;
            if (display == Display::off && settings.titles_always &&
                !write_title_block(reader, out, line, kind, messages)) {
                result.title_block_waiting = true;
                break;
            }
            if (display == Display::on && !messages) {
                if (settings.list_headers) out_list(out, line, kind);
                if (settings.count_senders && !out_count(out, line, kind)) {
                    result.senders_overflowed = true;
                    break;
                }
                continue;
            }
        } else if (settings.prompt_tracking) {
            if (is_display_on_prompt(line))
                display = Display::on;
            else if (is_display_off_prompt(line))
                display = Display::off;
        }
        if (display != Display::off && messages) out_put(out, line.out, display == Display::as_before);
    }
    return display;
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
    reader_set_stops(log_reader, filter_stops(settings));
    writer_open(output);
    FilterResult result;
    ToWriter out{name};
    filter_lines(log_reader, settings, settings.initial_display ? Display::on : Display::off, out, result);
    result.write_failed = !writer_flush();
    result.write_error = writer_error();
    result.read_failed = log_reader.failed;
    result.read_error = log_reader.error;
    result.ctrl_z_unread = unread_after_ctrl_z(log_reader);
    return result;
}

namespace {
// Takes the lines as the loop does and keeps none of them (found by the
// loop through its type, being declared after it).
struct Nowhere {};
void out_put(Nowhere&, std::string_view, bool) {}
void out_boundary(Nowhere&) {}
void out_settle(Nowhere&) {}
void out_list(Nowhere&, const Line&, HeaderKind) {}
bool out_count(Nowhere&, const Line&, HeaderKind) { return true; }
bool out_stopped(const Nowhere&) { return false; }
}  // namespace

void skim_log(int input, const FilterSettings& settings) {
    reader_open(log_reader, input, log_buffer.data(), log_buffer.size());
    reader_set_stops(log_reader, filter_stops(settings));
    Nowhere out;
    FilterResult result;
    filter_lines(log_reader, settings, settings.initial_display ? Display::on : Display::off, out, result);
}

long long unread_after_ctrl_z(const LineReader& reader) {
    if (!reader.ctrl_z) return -1;
    const long long size = host_regular_size(reader.fd);
    return size > reader.ctrl_z_at ? size - reader.ctrl_z_at - 1 : -1;
}

Display filter_stretch(LineReader& reader, const FilterSettings& settings, Display display, PlanRecorder& plan,
                       FilterResult& result) {
    return filter_lines(reader, settings, display, plan, result);
}
