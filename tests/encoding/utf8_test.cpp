// The one UTF-8 encoder, at the edges of each length.
#include "encoding/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Put, EachLengthAtItsEdges) {
    struct Case {
        std::uint32_t code;
        std::string bytes;
    };
    const Case cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x3042, "\xE3\x81\x82"},  // あ
        {0xD800, "\xED\xA0\x80"},  // a surrogate, as its value (a name's lone one comes back so)
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        char out[UTF8_MOST_BYTES + 1] = {'#', '#', '#', '#', '#'};
        const char* end = utf8_put(out, c.code);
        EXPECT_EQ(std::string(static_cast<const char*>(out), end), c.bytes) << std::hex << c.code;
        EXPECT_EQ(out[UTF8_MOST_BYTES], '#') << "past the most bytes, at " << std::hex << c.code;
    }
}

}  // namespace
