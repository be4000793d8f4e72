#include "encoding/convert_platform.h"

#include <iconv.h>

namespace {
const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);
iconv_t to_utf8 = NO_CONVERTER;
iconv_t to_cp932 = NO_CONVERTER;

// One short text through cd, from its initial state; 0 when any of it fails.
std::size_t convert(iconv_t cd, const char* in, std::size_t size, char* out, std::size_t room) {
    if (cd == NO_CONVERTER) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv's prototype takes char** for its input but never writes there.
    char* src = const_cast<char*>(in);
    std::size_t src_left = size;
    char* dst = out;
    std::size_t dst_left = room;
    // A count above 0 is of characters iconv put in approximately.
    std::size_t irreversible = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (irreversible != 0 || src_left != 0) return 0;
    if (iconv(cd, nullptr, nullptr, &dst, &dst_left) != 0) return 0;
    return room - dst_left;
}
}  // namespace

bool platform_converter_open() {
    if (to_utf8 == NO_CONVERTER) to_utf8 = iconv_open("UTF-8", "CP932");
    if (to_cp932 == NO_CONVERTER) to_cp932 = iconv_open("CP932", "UTF-8");
    return to_utf8 != NO_CONVERTER && to_cp932 != NO_CONVERTER;
}

std::size_t platform_code_to_utf8(const char* code, std::size_t size, char* out, std::size_t room) {
    return convert(to_utf8, code, size, out, room);
}

std::size_t platform_char_to_cp932(const char* utf8, std::size_t size, char* out, std::size_t room) {
    return convert(to_cp932, utf8, size, out, room);
}
