/*
 * Cuts a CP932 stream into codes of one or two bytes and converts each through reference_utf8,
 * putting U+FFFD where there is no form.
 */
#include "support/cp932_reference.h"

namespace {
bool lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
}  // namespace

std::string reference_stream_utf8(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        auto b = static_cast<unsigned char>(in[i]);
        bool pair = lead(b) && i + 1 < in.size() && trail(static_cast<unsigned char>(in[i + 1]));
        std::optional<std::string> form;
        if (pair || (!lead(b) && single_byte_character(b))) form = reference_utf8(in.substr(i, pair ? 2 : 1));
        out += form.value_or("\xEF\xBF\xBD");
        // A lead byte without a trail byte uses up only itself: 81 0A gives U+FFFD and then the
        // newline.
        i += pair ? 2 : 1;
    }
    return out;
}
