#include "textio/marked_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "encoding/convert.h"
#include "encoding/utf8.h"

namespace {
// What the bytes go through: the bytes read while looking for a mark (and
// not part of one) come first, and UTF-16 is turned into UTF-8 on the way.
struct Source {
    MarkedText text = MarkedText::none;
    TextEncoding encoding = TextEncoding::cp932;
    std::size_t head_size = 0, head_at = 0;
    // UTF-16: a byte of a unit begun in the last read, and a high surrogate
    // waiting for its pair.
    bool odd_byte = false;
    unsigned char kept_byte = 0;
    std::uint32_t high = 0;
    std::array<char, 3 * 1024> raw{};
} source;
// The first bytes, read to look for a mark and at the encoding.
std::array<char, MARKED_TEXT_EXAMINED> head;

long read_raw(int fd, char* buffer, std::size_t size, HostError& why) {
    if (source.head_at < source.head_size) {
        std::size_t n = std::min(size, source.head_size - source.head_at);
        std::memcpy(buffer, head.data() + source.head_at, n);
        source.head_at += n;
        return static_cast<long>(n);
    }
    return host_read(fd, buffer, size, why);
}

// UTF-16 read and handed on as UTF-8. A unit takes at most 3 bytes of
// UTF-8 (a pair 4 for two units), so a third of the room is read at once.
long read_utf16(int fd, char* buffer, std::size_t size, HostError& why) {
    const std::size_t room = std::min(source.raw.size(), size / 3 & ~std::size_t{1});
    for (;;) {
        long n = read_raw(fd, source.raw.data(), room, why);
        if (n < 0) return n;
        char* out = buffer;
        if (n == 0) {
            // The end: a surrogate or a byte left is no character.
            if (source.high != 0) out = utf8_put(out, 0xFFFD);
            if (source.odd_byte) out = utf8_put(out, 0xFFFD);
            source.odd_byte = false;
            source.high = 0;
            return out - buffer;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(source.raw.data());
        const auto* end = p + n;
        while (p < end) {
            unsigned char first = 0, second = 0;
            if (source.odd_byte) {
                first = source.kept_byte;
                second = *p++;
                source.odd_byte = false;
            } else if (end - p == 1) {
                source.kept_byte = *p++;
                source.odd_byte = true;
                break;
            } else {
                first = p[0];
                second = p[1];
                p += 2;
            }
            std::uint32_t unit = source.text == MarkedText::utf16_le ? (first | second << 8) : (first << 8 | second);
            if (source.high != 0) {
                if (unit >= 0xDC00 && unit < 0xE000) {
                    out = utf8_put(out, 0x10000 + ((source.high - 0xD800) << 10) + (unit - 0xDC00));
                    source.high = 0;
                    continue;
                }
                out = utf8_put(out, 0xFFFD);
                source.high = 0;
            }
            if (unit >= 0xD800 && unit < 0xDC00) source.high = unit;
            else out = utf8_put(out, unit >= 0xDC00 && unit < 0xE000 ? 0xFFFD : unit);
        }
        // Only a byte or a surrogate half was read: read on, since 0 would
        // end the input.
        if (out != buffer) return out - buffer;
    }
}
}  // namespace

bool marked_text_open(int fd, HostError& why) {
    source = Source{};
    while (source.head_size < head.size()) {
        long n = host_read(fd, head.data() + source.head_size, head.size() - source.head_size, why);
        if (n < 0) return false;
        if (n == 0) break;
        source.head_size += static_cast<std::size_t>(n);
    }
    const std::string_view bytes(head.data(), source.head_size);
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        source.text = MarkedText::utf8;
        source.head_at = 3;
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        source.text = head[0] == '\xFF' ? MarkedText::utf16_le : MarkedText::utf16_be;
        source.head_at = 2;
    }
    if (source.text != MarkedText::none) {
        source.encoding = TextEncoding::utf8;
    } else {
        // A text longer than was looked at may be cut inside a character.
        const std::size_t looked_at = bytes.size() == head.size() ? utf8_whole_characters(bytes) : bytes.size();
        const Utf8Shape shape = utf8_shape(bytes.substr(0, looked_at));
        source.encoding = shape.well_formed && shape.has_wide ? TextEncoding::utf8 : TextEncoding::cp932;
    }
    return true;
}

MarkedText marked_text() { return source.text; }

TextEncoding marked_text_encoding() { return source.encoding; }

long marked_text_read(int fd, char* buffer, std::size_t size, HostError& why) {
    return source.text == MarkedText::utf16_le || source.text == MarkedText::utf16_be ? read_utf16(fd, buffer, size, why)
                                                                                      : read_raw(fd, buffer, size, why);
}
