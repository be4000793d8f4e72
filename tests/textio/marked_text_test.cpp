// Marked text read through to UTF-8, in reads of every size, so that a UTF-16
// unit or a surrogate pair split between two reads comes out whole.
#include "textio/marked_text.h"

#include <gtest/gtest.h>

#include <string>

#include "support/descriptors.h"
#include "support/files.h"

namespace {

using namespace std::string_literals;

// Everything marked_text_read gives for the bytes, asked for room bytes at a time.
std::string read_through(const std::string& bytes, std::size_t room, MarkedText& said) {
    static const std::string path = scratch_dir() + "/text";
    write_file(path, bytes);
    int fd = open_to_read(path);
    HostError why = HostError::none;
    EXPECT_TRUE(marked_text_open(fd, why));
    said = marked_text();
    std::string out;
    char buffer[64];
    for (long n; (n = marked_text_read(fd, buffer, room, why)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    close_fd(fd);
    return out;
}

TEST(MarkedText, ReadAsUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        MarkedText text;
        std::string utf8;
    };
    const Case cases[] = {
        {"no mark: the bytes as they are", "\x82\xD2-k\r\n"s, MarkedText::none, "\x82\xD2-k\r\n"s},
        {"shorter than a mark", "-v"s, MarkedText::none, "-v"s},
        {"empty", ""s, MarkedText::none, ""s},
        {"UTF-8: the mark dropped", "\xEF\xBB\xBF-k \xE3\x81\xB4\r\n"s, MarkedText::utf8, "-k \xE3\x81\xB4\r\n"s},
        {"UTF-16 little-endian", "\xFF\xFE-\0k\0 \0\x74\x30\r\0\n\0"s, MarkedText::utf16_le, "-k \xE3\x81\xB4\r\n"s},
        {"UTF-16 big-endian", "\xFE\xFF\0-\0k\0 \x30\x74\0\r\0\n"s, MarkedText::utf16_be, "-k \xE3\x81\xB4\r\n"s},
        {"a surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDEx\0"s, MarkedText::utf16_le, "\xF0\x9F\x98\x80x"s},
        {"a high surrogate alone", "\xFF\xFE\x3D\xD8x\0"s, MarkedText::utf16_le, "\xEF\xBF\xBDx"s},
        {"a low surrogate alone", "\xFF\xFE\x00\xDEx\0"s, MarkedText::utf16_le, "\xEF\xBF\xBDx"s},
        {"a high surrogate last", "\xFF\xFEx\0\x3D\xD8"s, MarkedText::utf16_le, "x\xEF\xBF\xBD"s},
        {"an odd byte last", "\xFF\xFEx\0y"s, MarkedText::utf16_le, "x\xEF\xBF\xBD"s},
        {"a zero unit stays a zero byte", "\xFF\xFEx\0\0\0y\0"s, MarkedText::utf16_le, "x\0y"s},
    };
    for (const Case& c : cases) {
        // The least room reads two units at a time, so pairs and units split.
        for (std::size_t room : {MARKED_TEXT_LEAST_READ, MARKED_TEXT_LEAST_READ + 7, std::size_t{64}}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(room));
            MarkedText said = MarkedText::none;
            EXPECT_EQ(read_through(c.bytes, room, said), c.utf8);
            EXPECT_EQ(said, c.text);
        }
    }
}

}  // namespace
