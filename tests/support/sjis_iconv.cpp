#include "support/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

std::string sjis(std::string_view utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no CP932";
        return {};
    }
    std::string in(utf8);
    std::string out(in.size() * 2 + 16, '\0');
    char* src = in.data();
    std::size_t src_left = in.size();
    char* dst = out.data();
    std::size_t dst_left = out.size();
    if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "no CP932 form for: " << utf8;
    iconv_close(cd);
    out.resize(out.size() - dst_left);
    return out;
}
