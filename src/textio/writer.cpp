#include "textio/writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/host.h"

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

const char* pending = nullptr;
std::size_t pending_size = 0;
std::size_t pending_boundary = NONE;  // where the last whole message pending ends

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
}

static void write_out(const char* bytes, std::size_t size) {
    if (failed || size == 0) return;
    // UTF-8 is for reading: a console shows it as characters.
    failure = to_utf8 ? host_write_text(out_fd, bytes, size, TextEncoding::utf8) : host_write(out_fd, bytes, size);
    failed = failure != HostError::none;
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

void writer_settle() {
    if (pending_size == 0) return;
    // Nothing is held while bytes are pending, so they are the stream's next
    // bytes: their whole messages go out where they lie, and the message that
    // runs on is held. A few small messages (one kept in a hundred) are held
    // too, to go out with the next in one write.
    std::string_view rest(pending, pending_size);
    std::size_t whole = pending_boundary != NONE ? pending_boundary : 0;
    if (whole > 0 && (whole >= WRITE_AT || rest.size() > held.capacity)) {
        write_out(pending, whole);
        rest.remove_prefix(whole);
        whole = 0;
    }
    if (rest.size() > held.capacity) {
        // A message larger than the buffer: out to its last line end.
        std::size_t n = rest.rfind('\n') + 1;
        write_out(rest.data(), n);
        rest.remove_prefix(n);
    }
    pending = nullptr;
    pending_size = 0;
    pending_boundary = NONE;
    // Pending bytes are in the output's encoding already.
    hold(rest, false);
    held.boundary = whole;
}

void writer_boundary() {
    if ((to_utf8 && !converted_by_caller) || held.fill > 0) {
        held.boundary = held.fill;
        // Converted here, everything is held: writing at every few KiB
        // would make many small writes. Held bytes of streams gone before
        // wait to leave with the next ones, up to GATHER_AT.
        if ((!to_utf8 || converted_by_caller) && held.fill >= WRITE_AT &&
            (held.fill - held.stream >= WRITE_AT || held.fill >= GATHER_AT))
            write_held(held.fill);
    } else {
        pending_boundary = pending_size;
    }
}

// Puts bytes in the output's encoding, noted where they lie.
static void put_in_place(std::string_view bytes) {
    if (held.fill > 0) {
        hold(bytes, false);
        return;
    }
    if (pending != nullptr && pending + pending_size == bytes.data()) {
        pending_size += bytes.size();
        return;
    }
    writer_settle();
    if (held.fill > 0) {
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
