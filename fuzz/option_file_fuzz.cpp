// The option-file reader on arbitrary file contents. Afterwards the tables
// must still be well formed: entries packed from the front, every ID three
// capitals and five digits, and no descriptor left open.
#include <fcntl.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "control/option_file.h"
#include "control/run_settings.h"
#include "filter/search_tables.h"
#include "fuzz_support.h"

namespace {

template <typename Table>
void check_packed(const Table& table, const char* name) {
    bool ended = false;
    for (const auto& slot : table) {
        if (std::memchr(slot.data(), '\0', slot.size()) == nullptr) wrong(std::string(name) + ": slot not terminated");
        if (slot[0] == '\0') ended = true;
        else if (ended) wrong(std::string(name) + ": an entry after an empty slot");
    }
}

int quiet_stderr() {
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    return saved;
}

void restore_stderr(int saved) {
    dup2(saved, 2);
    close(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int free_fd = lowest_free_descriptor();
    int fd = memory_file(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string name = "/proc/self/fd/" + std::to_string(fd);

    set_defaults();
    int saved = quiet_stderr();
    (void)read_option_file(name.c_str());
    restore_stderr(saved);
    close(fd);

    check_packed(search_tables.ids, "IDs");
    check_packed(search_tables.handles, "handles");
    check_packed(search_tables.keywords, "keywords");
    for (const auto& slot : search_tables.ids) {
        if (slot[0] == '\0') break;
        for (std::size_t i = 0; i < 8; ++i) {
            char c = slot[i];
            if (i < 3 ? (c < 'A' || c > 'Z') : (c < '0' || c > '9')) wrong("a stored ID is no ID: " + std::string(slot.data()));
        }
        if (slot[8] != '\0') wrong("a stored ID is longer than 8 bytes");
    }
    if (lowest_free_descriptor() != free_fd) wrong("a descriptor was left open");
    return 0;
}
