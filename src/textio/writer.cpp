#include "textio/writer.h"

#include <array>
#include <cstring>

#include "textio/host.h"

namespace {
std::array<char, 256 * 1024> gathered;
std::size_t fill = 0;
int out_fd = HOST_STDOUT;
bool failed = false;
}  // namespace

void writer_open(int fd) {
    out_fd = fd;
    fill = 0;
    failed = false;
}

static void write_out(const char* bytes, std::size_t size) {
    if (!failed && !host_write(out_fd, bytes, size)) failed = true;
}

bool writer_flush() {
    write_out(gathered.data(), fill);
    fill = 0;
    return !failed;
}

void writer_put(std::string_view bytes) {
    if (failed) return;
    if (bytes.size() > gathered.size() - fill) {
        writer_flush();
        if (bytes.size() >= gathered.size()) {
            write_out(bytes.data(), bytes.size());
            return;
        }
    }
    std::memcpy(gathered.data() + fill, bytes.data(), bytes.size());
    fill += bytes.size();
}

bool writer_failed() { return failed; }
