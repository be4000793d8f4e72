#include "textio/writer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "textio/host.h"

namespace {
// Short pieces are gathered here; long ones are written where they lie.
std::array<char, 64 * 1024> gathered;
std::size_t fill = 0;
// Bytes put but not yet copied or written, in the caller's memory.
const char* pending = nullptr;
std::size_t pending_size = 0;
int out_fd = HOST_STDOUT;
bool failed = false;

// UTF-8 output is converted into this buffer as it is put.
TextEncoding output_encoding = TextEncoding::cp932;
bool to_utf8 = false;
Cp932Decoder decoder;
std::array<char, utf8_room(64 * 1024)> converted;
std::size_t converted_fill = 0;
// Below this room the buffer is written out first rather than converting a
// sliver.
constexpr std::size_t LEAST_PIECE = 1024;
}  // namespace

void writer_set_encoding(TextEncoding encoding) { output_encoding = encoding; }

void writer_open(int fd) {
    out_fd = fd;
    fill = 0;
    pending = nullptr;
    pending_size = 0;
    failed = false;
    to_utf8 = output_encoding == TextEncoding::utf8;
    decoder = Cp932Decoder{};
    converted_fill = 0;
}

static void write_out(const char* bytes, std::size_t size) {
    if (!failed && size > 0 && !host_write(out_fd, bytes, size)) failed = true;
}

static void write_gathered() {
    write_out(gathered.data(), fill);
    fill = 0;
}

static void write_converted() {
    // UTF-8 is for reading: a console shows it as characters.
    if (!failed && converted_fill > 0 && !host_write_text(out_fd, converted.data(), converted_fill, TextEncoding::utf8))
        failed = true;
    converted_fill = 0;
}

static void put_converted(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t room = converted.size() - converted_fill;
        if (room < utf8_room(std::min(bytes.size(), LEAST_PIECE))) {
            write_converted();
            continue;
        }
        // The most bytes whose conversion surely fits the room.
        std::size_t piece = std::min(bytes.size(), (room - utf8_room(0)) / 3);
        converted_fill += cp932_to_utf8(decoder, bytes.data(), piece, converted.data() + converted_fill);
        bytes.remove_prefix(piece);
    }
}

void writer_settle() {
    if (pending_size == 0) return;
    if (pending_size > gathered.size() - fill) write_gathered();
    if (pending_size >= gathered.size()) {
        write_out(pending, pending_size);
    } else {
        std::memcpy(gathered.data() + fill, pending, pending_size);
        fill += pending_size;
    }
    pending = nullptr;
    pending_size = 0;
}

void writer_put(std::string_view bytes) {
    if (failed || bytes.empty()) return;
    if (to_utf8) {
        put_converted(bytes);
        return;
    }
    if (pending != nullptr && pending + pending_size == bytes.data()) {
        pending_size += bytes.size();
        return;
    }
    writer_settle();
    pending = bytes.data();
    pending_size = bytes.size();
}

bool writer_flush() {
    if (to_utf8) {
        if (converted.size() - converted_fill < utf8_room(0)) write_converted();
        converted_fill += cp932_to_utf8_finish(decoder, converted.data() + converted_fill);
        write_converted();
        return !failed;
    }
    writer_settle();
    write_gathered();
    return !failed;
}

bool writer_failed() { return failed; }
