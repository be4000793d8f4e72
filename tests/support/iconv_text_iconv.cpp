/*
 * Converts a text in one iconv call, with descriptors kept between calls.
 */
#include "support/iconv_text.h"

#include <cstring>
#include <iconv.h>

namespace {
// Opened once for each pair of encodings: the tests convert code by code.
struct Converter {
    const char* to = nullptr;
    const char* from = nullptr;
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};
Converter converters[4];

iconv_t converter(const char* to, const char* from) {
    for (Converter& c : converters) {
        // Slots fill from the front, and a new one matches at once below. The pointers are kept,
        // not copies, so the names must outlive the call. A failed open is kept too.
        if (c.to == nullptr) c = {to, from, iconv_open(to, from)};
        if (std::strcmp(c.to, to) == 0 && std::strcmp(c.from, from) == 0) return c.cd;
    }
    return iconv_open(to, from);  // more pairs than the tests use: not kept
}
}  // namespace

std::optional<std::string> iconv_text(const char* to, const char* from, std::string_view text) {
    iconv_t cd = converter(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Puts the kept descriptor back in its initial state, whatever the last text left.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(text);
    // Ample for CP932 to UTF-8, where a one-byte kana grows to three bytes.
    std::string out(in.size() * 4 + 16, '\0');
    char* src = in.data();
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    bool whole = iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) && src_left == 0;
    if (!whole) return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
}
