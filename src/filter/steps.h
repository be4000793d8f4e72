// What a stretch of a log writes, recorded where the stretch is read and
// replayed, in order, where the output is written.
//
// A worker thread reads its stretch (a segment of a large log, or one log of
// many) with the filter loop of filter_loop.h, which hands this record what
// it would have handed the writer: the bytes to write, where they lie in the
// worker's buffer, the message boundaries, the headers -l lists and -c
// counts. Before the first line that sets the display (a header, or a prompt
// under -b) the display is the one the stretch began with, known only once
// the stretches before are replayed: what is written there depends on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "filter/header.h"
#include "filter/seen_messages.h"
#include "textio/line.h"

struct LineReader;

// -8 on several cores: the UTF-8 of one put step, in the room it was
// converted into (steps_utf8.h). Without initializers: the room for 24
// slots' forms is taken, not written, until used.
struct Utf8Form {
    std::uint32_t at, size;
    unsigned char lead;  // the lead byte the step ends with, waiting (0: none)
};

// The display state: on, off, or, in a stretch read apart from the lines
// before it, as it was where the stretch begins.
enum class Display : std::uint8_t { off, on, as_before };

enum class StepAct : std::uint8_t {
    put,           // the bytes are written
    put_if_shown,  // the same, when the display the stretch began with is on
    boundary,      // a message ends here
    list,          // -l: the header line (bytes, size: its out; text: its text)
    count,         // -c: the header counted to its sender
    identity,      // -n: the display is on if the message is new; the next step holds its hash
};

struct Step {
    const char* bytes = nullptr;
    std::uint32_t size = 0;
    std::uint16_t text = 0;
    StepAct act = StepAct::put;
    // A header's newline (bit 0), CR LF (bit 1) and kind (bits 2 to 4);
    // bit 7: listed or counted only if the display is on (after an identity).
    std::uint8_t line = 0;
};
// An identity's hash takes a step's room.
static_assert(sizeof(Step) == sizeof(MessageHash));
inline constexpr std::uint8_t IF_SHOWN_BIT = 0x80;

// The steps of a stretch as they are recorded: full, or when the reader is
// about to move the bytes they point at, they are handed over (hand_over
// returns once they are replayed) and recording goes on.
struct StepRecorder {
    Step* steps = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    // A boundary with nothing put after it needs no second one.
    bool put_since_boundary = true;
    void (*hand_over)(StepRecorder& recorder) = nullptr;
    // Whether the run has stopped, so that recording may end early.
    bool (*stopped)(const StepRecorder& recorder) = nullptr;
    void* owner = nullptr;
    // -n: a reader and its bytes (more than a line window) for looking at
    // the lines past what the stretch holds, by position.
    LineReader* look_reader = nullptr;
    char* look = nullptr;
    std::size_t look_size = 0;
};

inline void record(StepRecorder& r, const Step& step) {
    if (r.size == r.capacity) r.hand_over(r);
    r.steps[r.size++] = step;
}

inline void record_put(StepRecorder& r, std::string_view bytes, bool if_shown) {
    const StepAct act = if_shown ? StepAct::put_if_shown : StepAct::put;
    r.put_since_boundary = true;
    // Bytes that follow the last put in memory extend it.
    if (r.size > 0) {
        Step& last = r.steps[r.size - 1];
        if (last.act == act && last.bytes + last.size == bytes.data()) {
            last.size += static_cast<std::uint32_t>(bytes.size());
            return;
        }
    }
    record(r, Step{bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0, act, 0});
}

inline void record_boundary(StepRecorder& r) {
    if (!r.put_since_boundary) return;
    r.put_since_boundary = false;
    record(r, Step{nullptr, 0, 0, StepAct::boundary, 0});
}

inline void record_header(StepRecorder& r, StepAct act, const Line& header, HeaderKind kind, bool if_shown) {
    if (act == StepAct::list) r.put_since_boundary = true;
    const auto line = static_cast<std::uint8_t>((header.newline ? 1 : 0) | (header.crlf ? 2 : 0) |
                                                static_cast<unsigned>(kind) << 2 | (if_shown ? IF_SHOWN_BIT : 0));
    record(r, Step{header.out.data(), static_cast<std::uint32_t>(header.out.size()),
                       static_cast<std::uint16_t>(header.text.size()), act, line});
}

// -n: whether the message that follows is written is known only where the
// set of those written is kept, in order: its hash, in the step after.
inline void record_identity(StepRecorder& r, const MessageHash& hash) {
    if (r.size + 2 > r.capacity) r.hand_over(r);
    r.steps[r.size++] = Step{nullptr, 0, 0, StepAct::identity, 0};
    Step held;
    std::memcpy(static_cast<void*>(&held), &hash, sizeof hash);
    r.steps[r.size++] = held;
}

// -n: hands the steps over, the identity recorded last among them, and
// waits until they are replayed: the set's answer to it. A part that is not
// replayed (the run stops, or its log has ended) has none: again, so that
// what follows is dropped, as it would be all the same.
Seen await_identity(StepRecorder& r);

// Before the reader moves its bytes: what points at them is replayed first.
inline void record_settle(StepRecorder& r) {
    if (r.size > 0) r.hand_over(r);
}

// How replaying goes on from stretch to stretch of one log.
struct StepReplay {
    bool shown = false;         // the display where the stretch begins is on
    std::string_view name;      // the log's name, which -l writes before its headers
    bool senders_overflowed = false;
    bool out_of_memory = false;  // -n: the set of messages written could not grow
    bool each_once = false;      // -n: the steps may hold identities
    // -n: the set's threads answer them, step by step, as the replay goes;
    // at one not answered yet, answer_now(step, its half of the set, part)
    // returns once it is.
    bool answered = false;
    void (*answer_now)(const Step& step, std::size_t half, void* part) = nullptr;
    void* part = nullptr;
    // -8: the puts' UTF-8, converted where they were recorded (steps_utf8.h),
    // a form for each step; none: the writer converts them.
    const Utf8Form* utf8 = nullptr;
    const char* utf8_bytes = nullptr;
};

// -n: asks that half of the set for the identities of that half among the
// steps and keeps each answer in its step, for a replay that reads it
// meanwhile (identity_answered); false when the set had no room for one
// (the steps after it are left unanswered).
bool answer_identities(Step* steps, std::size_t count, std::size_t half);

// Whether an identity's step holds its answer yet.
bool identity_answered(const Step& step);

// Replays the steps through the writer, and keeps in each identity's step
// the set's answer (for await_identity). False when the run must stop
// there: a write failed, -c met one sender too many, or -n's set found no
// room. Its bench/run rows: every workload on a large file or under -o,
// the rows on two processors and the scaling table.
bool replay_steps(Step* steps, std::size_t count, StepReplay& replay);
