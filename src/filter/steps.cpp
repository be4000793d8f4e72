/*
 * Replays recorded steps in order: text goes to the writer, headers to the listing or the sender
 * table, and message identities to the set of seen ones. An identity fills two steps, the second
 * being bare hash bytes, and its answer decides whether the conditional steps after it take
 * effect, until the next identity. That answer is kept in the identity step itself, stored by the
 * replay or by a pass over one half of the set, and a recorder that has handed its steps over
 * reads it back there.
 */
#include "filter/steps.h"

#include <atomic>
#include <cstring>

#include "filter/listing.h"
#include "filter/sender_count.h"
#include "textio/writer.h"

static Line header_of(const Step& step) {
    Line line;
    line.out = std::string_view(step.bytes, step.size);
    line.text = std::string_view(step.bytes, step.text);
    line.newline = (step.line & 1) != 0;
    line.crlf = (step.line & 2) != 0;
    return line;
}

static MessageHash hash_after(const Step& step) {
    MessageHash hash;
    std::memcpy(static_cast<void*>(&hash), static_cast<const void*>(&step + 1), sizeof hash);
    return hash;
}

// Where the set's tables hold the steps' identities (of one half of the
// set, or of both) is fetched at once, rather than one miss of the cache
// after another (bench/run: -n -c -v).
static void prefetch_identities(const Step* steps, std::size_t count, std::size_t half) {
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (steps[i].act != StepAct::identity) continue;
        const MessageHash hash = hash_after(steps[i++]);
        if (half == SEEN_HALVES || seen_half(hash) == half) seen_prefetch(hash);
    }
}

// An identity step's answer, once asked (0: not yet), which the set's
// thread writes while the replay reads it.
static constexpr std::uint8_t ANSWERED = 0x10;

static std::uint8_t answer_of(const Step& step) {
    return std::atomic_ref<std::uint8_t>(const_cast<std::uint8_t&>(step.line)).load(std::memory_order_acquire);
}

// Seen::first is 0, so the flag is what tells it from a step not yet asked: first is stored as
// 0x10, again as 0x11, no_room as 0x12.
static void keep_answer(Step& step, Seen seen) {
    std::atomic_ref<std::uint8_t>(step.line)
        .store(static_cast<std::uint8_t>(ANSWERED | static_cast<unsigned>(seen)), std::memory_order_release);
}

bool identity_answered(const Step& step) { return (answer_of(step) & ANSWERED) != 0; }

bool answer_identities(Step* steps, std::size_t count, std::size_t half) {
    prefetch_identities(steps, count, half);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (steps[i].act != StepAct::identity) continue;
        const MessageHash hash = hash_after(steps[i]);
        if (seen_half(hash) == half) {
            const Seen seen = seen_add(hash);
            keep_answer(steps[i], seen);
            // The answer is stored before giving up, so a replay that reaches this step finds
            // no_room there and ends too.
            if (seen == Seen::no_room) return false;
        }
        // Steps over the hash, whose bytes could otherwise pass for an act.
        ++i;
    }
    return true;
}

// The identity must be the last thing recorded: with size 7 it is step 5 and its hash step 6. The
// index is taken before hand_over, which gets the recorder itself. A step left unanswered counts
// as again.
Seen await_identity(StepRecorder& r) {
    const std::size_t at = r.size - 2;
    r.hand_over(r);
    const std::uint8_t line = answer_of(r.steps[at]);
    return (line & ANSWERED) != 0 ? static_cast<Seen>(line & ~ANSWERED) : Seen::again;
}

// On false, senders_overflowed or out_of_memory names the cause; with neither set the writer
// failed, which is looked at only after the last step.
bool replay_steps(Step* steps, std::size_t count, StepReplay& replay) {
    if (replay.each_once && !replay.answered) prefetch_identities(steps, count, SEEN_HALVES);
    for (std::size_t i = 0; i < count; ++i) {
        Step& step = steps[i];
        switch (step.act) {
        case StepAct::put_if_shown:
            if (!replay.shown) break;
            [[fallthrough]];
        case StepAct::put:
            if (replay.utf8 != nullptr) {
                const Utf8Form& form = replay.utf8[i];
                writer_put_converted(std::string_view(step.bytes, step.size),
                                     std::string_view(replay.utf8_bytes + form.at, form.size), form.lead);
            } else {
                writer_put(std::string_view(step.bytes, step.size));
            }
            break;
        case StepAct::boundary: writer_boundary(); break;
        case StepAct::list:
            if ((step.line & IF_SHOWN_BIT) != 0 && !replay.shown) break;
            list_header(header_of(step), replay.name);
            break;
        case StepAct::count:
            if ((step.line & IF_SHOWN_BIT) != 0 && !replay.shown) break;
            // The kind sits above the two line-end bits: 9 is a newline without CR and kind 2.
            if (!count_sender(header_of(step), static_cast<HeaderKind>((step.line >> 2) & 7))) {
                replay.senders_overflowed = true;
                return false;
            }
            break;
        case StepAct::identity: {
            const MessageHash hash = hash_after(steps[i++]);
            Seen seen;
            if (replay.answered) {
                // answer_now has to leave an answer in the step, since an unanswered 0 would read
                // as first.
                if (!identity_answered(step)) replay.answer_now(step, seen_half(hash), replay.part);
                seen = static_cast<Seen>(answer_of(step) & ~ANSWERED);
            } else {
                seen = seen_add(hash);
                keep_answer(step, seen);
            }
            if (seen == Seen::no_room) {
                replay.out_of_memory = true;
                return false;
            }
            replay.shown = seen == Seen::first;
            break;
        }
        }
    }
    return !writer_failed();
}
