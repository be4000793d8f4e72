/*
 * Turns a log's name into the prefix of -l's lines, and writes each header line behind it through
 * the shared writer.
 */
#include "filter/listing.h"

#include <array>

#include "encoding/convert.h"
#include "host/host.h"
#include "textio/writer.h"

namespace {
// A name of the longest Windows holds, in Shift-JIS.
std::array<char, 2 * 32768> listed_name;
}  // namespace

std::string_view listing_name(const char* name, TextEncoding output) {
    if (name == nullptr) return {};
    std::string_view given = name;
    // Only UTF-8 arguments bound for a Shift-JIS output are converted; otherwise the view is of
    // the caller's own string, which must outlive it.
    if (!host_arguments_are_utf8() || output == TextEncoding::utf8) return given;
    std::size_t used = 0;
    return {listed_name.data(), utf8_text_to_cp932(given, listed_name.data(), listed_name.size(), used)};
}

void list_header(const Line& header, std::string_view name) {
    if (!name.empty()) {
        writer_put_verbatim(name);
        writer_put_verbatim(":");
    }
    writer_put(header.out);
    if (!header.newline) writer_put("\n");
}
