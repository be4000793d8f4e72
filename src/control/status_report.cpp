/*
 * Writes the capacity report straight to standard error, each line opening with its own newline,
 * so show_status ends with one more.
 */
#include "control/status_report.h"

#include <array>
#include <charconv>
#include <string_view>

#include "filter/criteria.h"
#include "messages/catalogue.h"
#include "host/host.h"

static void write_line(std::string_view label, std::size_t capacity) {
    std::array<char, 64> line{};
    std::size_t n = label.copy(line.data(), line.size());
    // Digits follow the label directly: a 22-byte label leaves 42 bytes, ample for a 64-bit
    // number's 20 digits.
    n = static_cast<std::size_t>(std::to_chars(line.data() + n, line.data() + line.size(), capacity).ptr - line.data());
    (void)host_write(HOST_STDERR, line.data(), n);
}

void show_status() {
    emit_message(MessageId::banner);
    // The labels are English in both languages, padded so the numbers line up.
    write_line("\nSearch ID max       :", MAX_IDS);
    write_line("\nSearch HANDLE max   :", MAX_HANDLES);
    write_line("\nSearch KEYWORD max  :", MAX_KEYWORDS);
    (void)host_write(HOST_STDERR, "\n", 1);
}
