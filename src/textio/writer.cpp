#include "textio/writer.h"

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
}  // namespace

void writer_open(int fd) {
    out_fd = fd;
    fill = 0;
    pending = nullptr;
    pending_size = 0;
    failed = false;
}

static void write_out(const char* bytes, std::size_t size) {
    if (!failed && size > 0 && !host_write(out_fd, bytes, size)) failed = true;
}

static void write_gathered() {
    write_out(gathered.data(), fill);
    fill = 0;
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
    if (pending != nullptr && pending + pending_size == bytes.data()) {
        pending_size += bytes.size();
        return;
    }
    writer_settle();
    pending = bytes.data();
    pending_size = bytes.size();
}

bool writer_flush() {
    writer_settle();
    write_gathered();
    return !failed;
}

bool writer_failed() { return failed; }
