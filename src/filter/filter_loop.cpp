#include "filter/filter_loop.h"

#include <array>
#include <cstdint>
#include <type_traits>

#include "filter/header.h"
#include "filter/listing.h"
#include "filter/steps.h"
#include "filter/match.h"
#include "filter/criteria.h"
#include "filter/seen_messages.h"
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
// into steps (a stretch read apart, steps.h): the same loop for both.
namespace {
struct ToWriter {
    std::string_view name;  // the log's, for -l
};
}  // namespace

static void out_put(ToWriter&, std::string_view bytes, bool) { writer_put(bytes); }
static void out_boundary(ToWriter&) { writer_boundary(); }
static void out_settle(ToWriter&) { writer_settle(); }
static void out_list(ToWriter& out, const Line& header, HeaderKind, bool) { list_header(header, out.name); }
static bool out_count(ToWriter&, const Line& header, HeaderKind kind, bool) { return count_sender(header, kind); }
static bool out_stopped(const ToWriter&) { return writer_failed(); }

static void out_put(StepRecorder& out, std::string_view bytes, bool if_shown) { record_put(out, bytes, if_shown); }
static void out_boundary(StepRecorder& out) { record_boundary(out); }
static void out_settle(StepRecorder& out) { record_settle(out); }
static void out_list(StepRecorder& out, const Line& header, HeaderKind kind, bool if_shown) {
    record_header(out, StepAct::list, header, kind, if_shown);
}
// Whether the table has room is known only where it is kept, in order.
static bool out_count(StepRecorder& out, const Line& header, HeaderKind kind, bool if_shown) {
    record_header(out, StepAct::count, header, kind, if_shown);
    return true;
}
static bool out_stopped(const StepRecorder& out) { return out.stopped(out); }

// What the output points at in the read buffer is taken out of it before the
// reader moves its bytes.
template <class Out>
static bool next_line(LineReader& reader, Out& out, Line& line) {
    if (reader_will_move(reader)) out_settle(out);
    return read_line(reader, line);
}

// --- -n: each message once ------------------------------------------------------
//
// At a header whose message would be written (or give a title block), the
// lines after it are looked at, without being taken, up to the first that
// is not blank (which with the header makes the message's identity), the
// next header or the end of the input (a title-list entry). Past what the
// reader holds, the one-pass loop holds the header and the blank lines
// read so far (Held) and hands them to itself again once the message is
// known; a stretch read apart looks on by position, through the recorder's
// look_reader (message_once into steps). A header followed by more blank
// lines than the hold takes is written, and not remembered, on either path.
namespace {
// The blank lines looked past after a header, at most.
constexpr std::size_t MOST_BLANK_LINES = 256;

enum class Body : std::uint8_t {
    blank,     // a blank line: look on
    found,     // the first line that is not blank
    none,      // the next header or the end of the input comes first: a title-list entry
    too_far,   // more than MOST_BLANK_LINES blank lines
    beyond,    // the lines go on past what the reader holds
};

// The header and blank lines read past it on the one-pass path, handed out
// again before the reader's next line. The header stays for -l and -c.
struct Held {
    std::array<char, (MOST_BLANK_LINES + 1) * LINE_WINDOW_BYTES> bytes;
    std::array<Line, MOST_BLANK_LINES> lines;
    Line header;
    std::size_t used = 0, count = 0, next = 0;
};
Held held;

Line hold_line(const Line& line) {
    Line copy = line;
    char* at = held.bytes.data() + held.used;
    line.out.copy(at, line.out.size());
    held.used += line.out.size();
    copy.out = std::string_view(at, line.out.size());
    copy.text = std::string_view(at, line.text.size());
    return copy;
}

// What the next line says of the message whose body it is in. unexamined:
// the line is the one a title block takes after its header, which is the
// message's whatever it looks like (it is then no longer so).
Body body_line(const Line& line, const FilterSettings& settings, std::size_t& blanks, bool& unexamined) {
    const bool examined = !unexamined;
    unexamined = false;
    if (examined && classify_header(line, settings) != HeaderKind::none) return Body::none;
    if (!is_blank_text(line.text)) return Body::found;
    return ++blanks > MOST_BLANK_LINES ? Body::too_far : Body::blank;
}

// Whether the reader's data ended where its range does, and the input goes on.
bool range_goes_on(const LineReader& r) {
    return r.at >= 0 && r.until >= 0 && r.at == r.until && !r.failed && !r.ctrl_z && !r.file_ended;
}

// Looks at the lines from where the reader stands as far as it holds them,
// taking none: found is the line that is not blank; beyond, stop where
// looking must go on.
Body peek_body(LineReader& r, const FilterSettings& settings, std::size_t& blanks, bool& unexamined, Line& found,
               std::size_t& stop) {
    const std::size_t from = r.start;
    Body body = Body::none;
    for (;;) {
        if (reader_will_move(r)) {
            body = Body::beyond;
            break;
        }
        Line line;
        if (!read_line(r, line)) {
            body = range_goes_on(r) ? Body::beyond : Body::none;
            break;
        }
        body = body_line(line, settings, blanks, unexamined);
        if (body == Body::found) found = line;
        if (body != Body::blank) break;
    }
    stop = r.start;
    r.start = from;
    return body;
}

// Where the lines looked at after a header end, when the reader still holds
// them: none.
constexpr std::size_t NOT_PEEKED = SIZE_MAX;

// What the loop does with a message under -n.
enum class Once : std::uint8_t {
    write,          // write it (as without -n)
    drop,           // a repeat or a title-list entry: the display goes off, no title block
    replay_decides, // the replay of the steps asks the set: what follows is written if shown
    no_room,        // the set cannot grow: the run stops
};

Once once_of(const MessageHash& hash) {
    switch (seen_add(hash)) {
    case Seen::first: return Once::write;
    case Seen::again: return Once::drop;
    case Seen::no_room: break;
    }
    return Once::no_room;
}
}  // namespace

// Its bench/run rows (and the other's): -n -v and -n -c -v.
// One pass: the set is asked here. Past the reader's bytes the header and
// the blank lines are held, and header is then the held copy. block: the
// header gives a title block, which takes the line after it unexamined.
static Once message_once(LineReader& reader, ToWriter& out, Line& header, HeaderKind kind, bool block,
                         const FilterSettings& settings, std::size_t& past_first) {
    const bool takes_next = block && kind != HeaderKind::home_party;
    bool unexamined = takes_next;
    std::size_t blanks = 0, stop = 0;
    Line found;
    Body body = peek_body(reader, settings, blanks, unexamined, found, stop);
    if (body == Body::found) past_first = stop;
    if (body == Body::beyond) {
        // What the writer points at may be in the hold, which is used again now.
        out_settle(out);
        held.used = held.count = held.next = 0;
        header = held.header = hold_line(header);
        blanks = 0;
        unexamined = takes_next;
        Line line;
        body = Body::none;
        while (next_line(reader, out, line)) {
            body = body_line(line, settings, blanks, unexamined);
            if (body != Body::blank) {
                if (body == Body::found) found = line;
                // The reader hands it out again, after the held lines.
                reader.start = static_cast<std::size_t>(line.text.data() - reader.buffer);
                break;
            }
            held.lines[held.count++] = hold_line(line);
            body = Body::none;
        }
    }
    if (body == Body::found) return once_of(message_identity(kind, header.text, found.text));
    return body == Body::too_far ? Once::write : Once::drop;
}

// Whether, after a title block's header, whether the message is new decides
// more than what is written: the line the block would take is then read as
// a header, or a prompt that turns the display on, when the message is a
// repeat.
static bool answer_steers(const Line& next, const FilterSettings& settings) {
    return classify_header(next, settings) != HeaderKind::none ||
           (settings.prompt_tracking && is_display_on_prompt(next));
}

// A stretch read apart: the hash goes into the steps, and past the stretch's
// bytes the lines are read by position (the stretch ends where a line
// starts).
static Once message_once(LineReader& reader, StepRecorder& out, Line& header, HeaderKind kind, bool block,
                         const FilterSettings& settings, std::size_t& past_first) {
    const bool takes_next = block && kind != HeaderKind::home_party;
    bool unexamined = takes_next;
    std::size_t blanks = 0, stop = 0;
    Line found;
    Body body = peek_body(reader, settings, blanks, unexamined, found, stop);
    if (body == Body::found) past_first = stop;
    if (body == Body::beyond) {
        LineReader& look = *out.look_reader;
        reader_open_range(look, reader.fd, out.look, out.look_size,
                          reader.at - static_cast<long long>(reader.end - stop), -1);
        look.read_at = reader.read_at;
        reader_set_scan(look, reader.scan);
        Line line;
        body = Body::none;
        while (read_line(look, line)) {
            body = body_line(line, settings, blanks, unexamined);
            if (body != Body::blank) break;
            body = Body::none;
        }
        if (body == Body::found) found = line;
    }
    if (body == Body::found) {
        const bool steers = takes_next && blanks == 0 && answer_steers(found, settings);
        record_identity(out, message_identity(kind, header.text, found.text));
        if (!steers) return Once::replay_decides;
        // Seldom (under -t, a header straight after another, or a prompt):
        // the answer is waited for, and the stretch goes on as one pass would.
        switch (await_identity(out)) {
        case Seen::first: return Once::write;
        case Seen::again: return Once::drop;
        case Seen::no_room: break;
        }
        return Once::no_room;
    }
    return body == Body::too_far ? Once::write : Once::drop;
}

// Whether the loop hands out held lines: -n on the one-pass path, which
// alone holds them (the workers that record steps run beside it).
template <bool ONCE, class Out>
inline constexpr bool HOLDS = ONCE && std::is_same_v<Out, ToWriter>;

// The next line: one held back first, under -n, then the reader's.
template <bool ONCE, class Out>
static bool take_line(LineReader& reader, Out& out, Line& line) {
    if constexpr (HOLDS<ONCE, Out>) {
        if (held.next < held.count) {
            line = held.lines[held.next++];
            return true;
        }
    }
    return next_line(reader, out, line);
}

// The header line, the line after it unless it is a Home Party header, and
// three newlines in the header's own line-end style. Under -l and -c the
// block is taken from the input all the same, but nothing of it is written.
// if_shown: only if the replay finds the message new (-n).
template <bool ONCE, class Out>
static bool write_title_block(LineReader& reader, Out& out, const Line& header, HeaderKind kind, bool written,
                              bool if_shown) {
    bool crlf = header.crlf;
    if (written) out_put(out, header.out, if_shown);
    if (kind != HeaderKind::home_party) {
        Line next;
        if (!take_line<ONCE>(reader, out, next)) return false;
        if (written) out_put(out, next.out, if_shown);
    }
    if (written) out_put(out, crlf ? "\r\n\r\n\r\n" : "\n\n\n", if_shown);
    return true;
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
// or until the output stops it. Answers the display it ended with. ONCE:
// -n, a loop of its own, so that without it no line costs more.
template <bool ONCE, class Out>
static Display filter_lines(LineReader& reader, const FilterSettings& settings, Display display, Out& out,
                            FilterResult& result) {
    // -l and -c write the headers of the messages, or nothing, in their place.
    const bool messages = !settings.list_headers && !settings.count_senders;
    if constexpr (HOLDS<ONCE, Out>) held.used = held.count = held.next = 0;
    Line line;
    while (!out_stopped(out)) {
        if (!HOLDS<ONCE, Out> || held.next == held.count) {
            std::string_view run = read_run(reader);
            if (display != Display::off && messages && !run.empty()) out_put(out, run, display == Display::as_before);
        }
        if (!take_line<ONCE>(reader, out, line)) break;
        HeaderKind kind = classify_header(line, settings);
        if (kind != HeaderKind::none) {
            // The message before this header is whole: a write may end here.
            out_boundary(out);
            const bool selected = header_selected(line, kind) != settings.invert;
            display = selected ? Display::on : Display::off;
            // A selection for the hints, also where -n drops it as a repeat.
            if (selected) result.selected = true;
            const bool block = !selected && settings.titles_always;
            bool if_shown = false;
            if constexpr (ONCE) {
                if (selected || block) {
                    std::size_t past_first = NOT_PEEKED;
                    const Once once = message_once(reader, out, line, kind, block, settings, past_first);
                    if (once == Once::no_room) {
                        result.out_of_memory = true;
                        break;
                    }
                    // Under -l and -c without -b the lines up to the first
                    // body line, looked at already, change nothing: they are
                    // passed by (bench/run: -n -c -v).
                    if (!messages && !settings.prompt_tracking && !block && past_first != NOT_PEEKED)
                        reader.start = past_first;
                    if (once == Once::drop) {
                        display = Display::off;
                        continue;
                    }
                    if (once == Once::replay_decides) {
                        if_shown = true;
                        if (selected) display = Display::as_before;
                    }
                }
            }
            if (block && !write_title_block<ONCE>(reader, out, line, kind, messages, if_shown)) {
                result.title_block_waiting = true;
                break;
            }
            if (selected && !messages) {
                if (settings.list_headers) out_list(out, line, kind, if_shown);
                if (settings.count_senders && !out_count(out, line, kind, if_shown)) {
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

template <class Out>
static Display filter_lines(LineReader& reader, const FilterSettings& settings, Display display, Out& out,
                            FilterResult& result) {
    return settings.each_message_once ? filter_lines<true>(reader, settings, display, out, result)
                                      : filter_lines<false>(reader, settings, display, out, result);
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
void out_list(Nowhere&, const Line&, HeaderKind, bool) {}
bool out_count(Nowhere&, const Line&, HeaderKind, bool) { return true; }
bool out_stopped(const Nowhere&) { return false; }
// -n reads ahead as one pass does, asking the set of messages seen, which
// the skim starts anew; the writer holds nothing to settle.
Once message_once(LineReader& reader, Nowhere&, Line& header, HeaderKind kind, bool block,
                  const FilterSettings& settings, std::size_t& past_first) {
    ToWriter none;
    return message_once(reader, none, header, kind, block, settings, past_first);
}
}  // namespace

void skim_log(int input, const FilterSettings& settings) {
    if (settings.each_message_once) seen_clear();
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

Display filter_stretch(LineReader& reader, const FilterSettings& settings, Display display, StepRecorder& recorder,
                       FilterResult& result) {
    return filter_lines(reader, settings, display, recorder, result);
}
