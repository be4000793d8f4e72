#include "textio/writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "encoding/convert.h"
#include "host/host.h"

namespace {
constexpr std::size_t NONE = static_cast<std::size_t>(-1);

int out_fd = HOST_STDOUT;
bool failed = false;
HostError failure = HostError::none;
TextEncoding output_encoding = TextEncoding::cp932;
bool to_utf8 = false;
// UTF-8 put already converted (writer_put_converted): it goes out from the
// caller's memory, as CP932 output does.
bool converted_by_caller = false;
Cp932Decoder decoder;

// The output not yet written is first what is held here (copied, or
// converted to UTF-8), then, only while nothing is held, the bytes still
// lying in the caller's memory (pending). Writes end where a message ends,
// so both begin at a message boundary unless one message outgrew the buffer.
struct Held {
    char* data;
    std::size_t capacity;
    std::size_t fill = 0;
    std::size_t boundary = 0;  // where the last whole message held ends
    std::size_t stream = 0;    // where the stream put now begins (writer_next_stream)
};
std::array<char, 64 * 1024> copied;
std::array<char, utf8_room(64 * 1024)> converted;
Held held{copied.data(), copied.size()};

// The held bytes are whole messages that go out in one write with the
// pending ones that follow them (see writer_boundary).
bool held_leads = false;

const char* pending = nullptr;
std::size_t pending_size = 0;
std::size_t pending_boundary = NONE;  // where the last whole message pending ends

// Whole messages that wait to go out in one write with what is written
// next (writer_gather): pieces of the caller's memory, and of spare, where
// held bytes moved to make way. The calls of writer_gather since the first
// of them came (kept_parts) tell the caller how far back its memory is
// still pointed at.
std::array<HostPiece, HOST_MOST_PIECES - 2> gathered;
int gathered_count = 0;
std::size_t gathered_bytes = 0;
int kept_parts = 0;
// As large as the held bytes may grow, in UTF-8 too.
std::array<char, utf8_room(64 * 1024)> spare;
std::size_t spare_fill = 0;
// A page cache takes a write that starts and ends off its pages' edges in
// small pieces at both ends: two parts (segments) a write cost -v to a file
// on ext4 about 0.88 of one, and four 0.80, but four held the slots back
// from the workers long enough to cost -v to /dev/shm 13% of its time.
constexpr std::size_t GATHER_BYTES = 256 * 1024;
constexpr int GATHER_PARTS = 2;

// Held bytes go out at a boundary once this many have gathered: small
// outputs (title blocks, a message in a hundred) leave in few writes, and
// the writer is soon back to writing from the caller's memory.
constexpr std::size_t WRITE_AT = 4 * 1024;
// Held bytes of streams gone before, the small outputs of many logs, go out
// once this many have gathered, unless the stream put now has written
// WRITE_AT itself: a large output is soon written from the caller's memory
// again, and small ones leave in a few large writes.
constexpr std::size_t GATHER_AT = 32 * 1024;
// Converting a sliver at the end of the buffer is not worth a write.
constexpr std::size_t LEAST_PIECE = 1024;
}  // namespace

void writer_set_encoding(TextEncoding encoding) { output_encoding = encoding; }

TextEncoding writer_encoding() { return output_encoding; }

void writer_open(int fd) {
    out_fd = fd;
    failed = false;
    failure = HostError::none;
    to_utf8 = output_encoding == TextEncoding::utf8;
    converted_by_caller = false;
    decoder = Cp932Decoder{};
    held = to_utf8 ? Held{converted.data(), converted.size()} : Held{copied.data(), copied.size()};
    pending = nullptr;
    pending_size = 0;
    pending_boundary = NONE;
    held_leads = false;
    gathered_count = 0;
    gathered_bytes = 0;
    kept_parts = 0;
    spare_fill = 0;
}

// Writes what is gathered, then a and b, in one write; all of it is
// dropped after a failed write.
static void write_pieces(HostPiece a, HostPiece b = {}) {
    if (!failed && (gathered_count > 0 || a.size + b.size > 0)) {
        // UTF-8 is for reading: a console shows it as characters. Every
        // piece ends on a character boundary.
        if (gathered_count == 0 && b.size == 0) {
            failure = to_utf8 ? host_write_text(out_fd, a.bytes, a.size, TextEncoding::utf8)
                              : host_write(out_fd, a.bytes, a.size);
        } else {
            std::array<HostPiece, HOST_MOST_PIECES> pieces;
            int n = 0;
            for (int i = 0; i < gathered_count; ++i) pieces[static_cast<std::size_t>(n++)] = gathered[static_cast<std::size_t>(i)];
            if (a.size > 0) pieces[static_cast<std::size_t>(n++)] = a;
            if (b.size > 0) pieces[static_cast<std::size_t>(n++)] = b;
            failure = to_utf8 ? host_write_text_pieces(out_fd, pieces.data(), n, TextEncoding::utf8)
                              : host_write_pieces(out_fd, pieces.data(), n);
        }
        failed = failure != HostError::none;
    }
    gathered_count = 0;
    gathered_bytes = 0;
    kept_parts = 0;
    spare_fill = 0;
}

static void write_out(const char* bytes, std::size_t size) { write_pieces({bytes, size}); }

// Writes what is held and then bytes of the caller's, in one write.
static void write_after_held(const char* bytes, std::size_t size) {
    write_pieces({held.data, held.fill}, {bytes, size});
    held.fill = held.boundary = held.stream = 0;
}

// The same left to go out with what is written next: the held bytes move to
// spare, the caller's stay where they lie.
static void gather_after_held(const char* bytes, std::size_t size) {
    const std::size_t pieces = held.fill > 0 ? 2 : 1;
    if (static_cast<std::size_t>(gathered_count) + pieces > gathered.size() || held.fill > spare.size() - spare_fill)
        write_pieces({});
    if (held.fill > 0) {
        std::memcpy(spare.data() + spare_fill, held.data, held.fill);
        gathered[static_cast<std::size_t>(gathered_count++)] = {spare.data() + spare_fill, held.fill};
        spare_fill += held.fill;
        gathered_bytes += held.fill;
        held.fill = held.boundary = held.stream = 0;
    }
    gathered[static_cast<std::size_t>(gathered_count++)] = {bytes, size};
    gathered_bytes += size;
    if (gathered_bytes >= GATHER_BYTES) write_pieces({});
}

// Writes the first n held bytes and moves the rest to the front.
static void write_held(std::size_t n) {
    write_out(held.data, n);
    std::memmove(held.data, held.data + n, held.fill - n);
    held.fill -= n;
    held.boundary = held.boundary > n ? held.boundary - n : 0;
    held.stream = held.stream > n ? held.stream - n : 0;
}

// Makes room: what is held up to its last whole message, or, when one
// message fills the buffer, up to its last line end.
static void write_held_to_boundary() {
    std::size_t n = held.boundary;
    if (n == 0) {
        std::size_t line_end = std::string_view(held.data, held.fill).rfind('\n');
        n = line_end != std::string_view::npos ? line_end + 1 : held.fill;
    }
    write_held(n);
}

// Holds bytes, converting them to UTF-8 when the output is UTF-8 and
// convert says they are CP932.
static void hold(std::string_view bytes, bool convert) {
    while (!bytes.empty() && !failed) {
        std::size_t room = held.capacity - held.fill;
        std::size_t piece = 0;
        if (to_utf8 && convert) {
            if (room >= utf8_room(std::min(bytes.size(), LEAST_PIECE))) {
                // The most bytes whose conversion surely fits the room.
                piece = std::min(bytes.size(), (room - utf8_room(0)) / 3);
                held.fill += cp932_to_utf8(decoder, bytes.data(), piece, held.data + held.fill);
            }
        } else {
            piece = std::min(bytes.size(), room);
            std::memcpy(held.data + held.fill, bytes.data(), piece);
            held.fill += piece;
        }
        bytes.remove_prefix(piece);
        if (!bytes.empty()) write_held_to_boundary();
    }
}

// How a settle treats the caller's memory: all of it let go (what is
// gathered written too), the whole messages pending left where they lie to
// be gathered, or only the pending bytes taken out (a put that does not
// follow the last in memory: it never leaves more of the caller's memory
// pointed at than there was).
enum class Settle { all, gather, pending };

static void settle(Settle how) {
    if (pending_size == 0) {
        if (how == Settle::all) write_pieces({});
        return;
    }
    // The pending bytes follow what is held, which is whole messages only:
    // their whole messages go out with it where they lie, and the message
    // that runs on is held. A few small messages (one kept in a hundred)
    // are held too, to go out with the next in one write.
    std::string_view rest(pending, pending_size);
    std::size_t whole = pending_boundary != NONE ? pending_boundary : 0;
    if (whole > 0 && (held.fill + whole >= WRITE_AT || held.fill + rest.size() > held.capacity)) {
        if (how == Settle::gather) gather_after_held(pending, whole);
        else write_after_held(pending, whole);
        rest.remove_prefix(whole);
        whole = 0;
    }
    if (held.fill > 0 && held.fill + rest.size() > held.capacity) write_held(held.fill);
    if (rest.size() > held.capacity) {
        // A message larger than the buffer: out to its last line end.
        std::size_t n = rest.rfind('\n') + 1;
        write_out(rest.data(), n);
        rest.remove_prefix(n);
    }
    pending = nullptr;
    pending_size = 0;
    pending_boundary = NONE;
    held_leads = false;
    const std::size_t kept = held.fill;
    // Pending bytes are in the output's encoding already.
    hold(rest, false);
    held.boundary = kept + whole;
    if (how == Settle::all) write_pieces({});
}

void writer_settle() { settle(Settle::all); }

bool writer_gather() {
    settle(Settle::gather);
    if (gathered_count > 0 && ++kept_parts >= GATHER_PARTS) write_pieces({});
    return gathered_count > 0;
}

int writer_kept_parts() { return gathered_count > 0 ? kept_parts : 0; }

void writer_boundary() {
    if ((to_utf8 && !converted_by_caller) || (held.fill > 0 && !held_leads)) {
        held.boundary = held.fill;
        // Converted here, everything is held: writing at every few KiB
        // would make many small writes. Otherwise, once enough is held to be
        // worth a write, what comes next is noted where it lies again and
        // goes out with it: one write where there were two (the message a
        // block of input cut, then the block's next whole ones) is what a
        // file system's page cache takes best. Held bytes of streams gone
        // before wait for the next ones, up to GATHER_AT.
        if ((!to_utf8 || converted_by_caller) && held.fill >= WRITE_AT &&
            (held.fill - held.stream >= WRITE_AT || held.fill >= GATHER_AT))
            held_leads = true;
    } else {
        pending_boundary = pending_size;
    }
}

// Puts bytes in the output's encoding, noted where they lie.
static void put_in_place(std::string_view bytes) {
    if (held.fill > 0 && !held_leads) {
        hold(bytes, false);
        return;
    }
    if (pending != nullptr && pending + pending_size == bytes.data()) {
        pending_size += bytes.size();
        return;
    }
    settle(Settle::pending);
    if (held.fill > 0 && !held_leads) {
        hold(bytes, false);
        return;
    }
    pending = bytes.data();
    pending_size = bytes.size();
}

void writer_put(std::string_view bytes) {
    if (failed || bytes.empty()) return;
    if (to_utf8) {
        writer_settle();
        held_leads = false;
        hold(bytes, true);
        return;
    }
    put_in_place(bytes);
}

void writer_put_converted(std::string_view cp932, std::string_view utf8, unsigned char lead) {
    if (failed || cp932.empty()) return;
    if (!to_utf8) {
        put_in_place(cp932);
        return;
    }
    if (decoder.lead != 0) {
        // The put before ended inside a character, which these bytes may
        // end: converted here, as one stream with it.
        writer_settle();
        held_leads = false;
        hold(cp932, true);
        return;
    }
    converted_by_caller = true;
    if (!utf8.empty()) put_in_place(utf8);
    decoder.lead = lead;
}

void writer_put_verbatim(std::string_view bytes) {
    if (!to_utf8) {
        writer_put(bytes);
        writer_settle();
        return;
    }
    if (failed || bytes.empty()) return;
    writer_settle();
    held_leads = false;
    // What went before ends here: a lead byte waiting for its trail is none.
    if (held.capacity - held.fill < utf8_room(0)) write_held_to_boundary();
    held.fill += cp932_to_utf8_finish(decoder, held.data + held.fill);
    hold(bytes, false);
}

bool writer_send() {
    writer_settle();
    write_held(held.fill);
    return !failed;
}

// Converts what the decoder still waits for, as the end of a stream.
static void finish_conversion() {
    writer_settle();
    held_leads = false;
    if (held.capacity - held.fill < utf8_room(0)) write_held(held.fill);
    held.fill += cp932_to_utf8_finish(decoder, held.data + held.fill);
    decoder = Cp932Decoder{};
}

bool writer_flush() {
    if (to_utf8) finish_conversion();
    return writer_send();
}

void writer_next_stream() {
    if (failed) return;
    if (to_utf8) finish_conversion();
    // A stream's end ends its last message.
    writer_boundary();
    writer_settle();
    held.stream = held.fill;
}

bool writer_holds_bytes() { return held.fill > 0 || pending_size > 0; }

bool writer_failed() { return failed; }

HostError writer_error() { return failure; }
