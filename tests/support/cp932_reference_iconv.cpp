#include "support/cp932_reference.h"

#include <iconv.h>

std::optional<std::string> reference_utf8(std::string_view cp932) {
    static const iconv_t cd = iconv_open("UTF-8", "CP932");
    // Without a CP932 converter every text has no form, and every test
    // that compares with one fails.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string in(cp932);
    std::string out(in.size() * 4 + 16, '\0');
    char* src = in.data();
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
}
