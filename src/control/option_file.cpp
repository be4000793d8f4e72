#include "control/option_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "control/file_messages.h"
#include "control/option_table.h"
#include "control/run_settings.h"
#include "textio/line_reader.h"

namespace {
std::array<char, 4 * LINE_WINDOW_BYTES> file_buffer;
// The name of an -o line, kept for the run: a line holds no more, even
// once turned from Shift-JIS into UTF-8.
std::array<char, utf8_room(LINE_WINDOW_BYTES) + 1> output_name;

// How the file's text is written, told by the mark an editor puts first.
enum class FileText { as_is, utf8, utf16_le, utf16_be };

// What the file's bytes go through before its lines are cut: the bytes read
// while looking for a mark (and not part of one) come first, and UTF-16 is
// turned into UTF-8 on the way. One option file is read at a time.
struct Source {
    FileText text = FileText::as_is;
    std::array<char, 4> head{};
    std::size_t head_size = 0, head_at = 0;
    // UTF-16: a byte of a unit begun in the last read, and a high surrogate
    // waiting for its pair.
    bool odd_byte = false;
    unsigned char kept_byte = 0;
    std::uint32_t high = 0;
    std::array<char, 3 * 1024> raw{};
} source;

long read_raw(int fd, char* buffer, std::size_t size, HostError& why) {
    if (source.head_at < source.head_size) {
        std::size_t n = std::min(size, source.head_size - source.head_at);
        std::memcpy(buffer, source.head.data() + source.head_at, n);
        source.head_at += n;
        return static_cast<long>(n);
    }
    return host_read(fd, buffer, size, why);
}

char* put_utf8(char* out, std::uint32_t c) {
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (c >> 12));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (c >> 18));
        *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// UTF-16 read and handed on as UTF-8. A unit takes at most 3 bytes of
// UTF-8 (a pair 4 for two units), so a third of the room is read at once.
// A surrogate without its pair becomes U+FFFD, which no criterion takes.
long read_utf16(int fd, char* buffer, std::size_t size, HostError& why) {
    const std::size_t room = std::min(source.raw.size(), size / 3 & ~std::size_t{1});
    for (;;) {
        long n = read_raw(fd, source.raw.data(), room, why);
        if (n < 0) return n;
        char* out = buffer;
        if (n == 0) {
            // The end: a surrogate or a byte left is no character.
            if (source.high != 0) out = put_utf8(out, 0xFFFD);
            if (source.odd_byte) out = put_utf8(out, 0xFFFD);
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
            std::uint32_t unit = source.text == FileText::utf16_le ? (first | second << 8) : (first << 8 | second);
            if (source.high != 0) {
                if (unit >= 0xDC00 && unit < 0xE000) {
                    out = put_utf8(out, 0x10000 + ((source.high - 0xD800) << 10) + (unit - 0xDC00));
                    source.high = 0;
                    continue;
                }
                out = put_utf8(out, 0xFFFD);
                source.high = 0;
            }
            if (unit >= 0xD800 && unit < 0xDC00) source.high = unit;
            else out = put_utf8(out, unit >= 0xDC00 && unit < 0xE000 ? 0xFFFD : unit);
        }
        // Only a byte or a surrogate half was read: read on, since 0 would
        // end the input.
        if (out != buffer) return out - buffer;
    }
}

// Reads the first bytes to see whether a mark opens the file: UTF-8's
// EF BB BF, or UTF-16's FF FE (little-endian) or FE FF (big-endian).
bool open_source(int fd, HostError& why) {
    source = Source{};
    while (source.head_size < 3) {
        long n = host_read(fd, source.head.data() + source.head_size, 3 - source.head_size, why);
        if (n < 0) return false;
        if (n == 0) break;
        source.head_size += static_cast<std::size_t>(n);
    }
    auto starts = [&](std::string_view mark) {
        return std::string_view(source.head.data(), source.head_size).starts_with(mark);
    };
    if (starts("\xEF\xBB\xBF")) {
        source.text = FileText::utf8;
        source.head_at = 3;
    } else if (starts("\xFF\xFE") || starts("\xFE\xFF")) {
        source.text = source.head[0] == '\xFF' ? FileText::utf16_le : FileText::utf16_be;
        source.head_at = 2;
    }
    return true;
}
}  // namespace

// Where the system names files in UTF-8 (Windows), a name in a Shift-JIS
// option file is turned into UTF-8 first; a UTF-8 file (after -8, or marked)
// and any POSIX system take its bytes as they are.
static bool set_output_name(std::string_view name, TextEncoding encoding) {
    const std::size_t n = host_arguments_are_utf8() && encoding == TextEncoding::cp932
                              ? cp932_text_to_utf8(name, output_name.data())
                              : name.copy(output_name.data(), output_name.size() - 1);
    output_name[n] = '\0';
    set_output_file(output_name.data());
    return true;
}

// A marked file is UTF-8 (or UTF-16, read as UTF-8) whatever -8 says; an
// unmarked one is UTF-8 from -8 on, which may stand in it.
static TextEncoding line_encoding() {
    return source.text != FileText::as_is || run_settings.utf8 ? TextEncoding::utf8 : TextEncoding::cp932;
}

// The bytes of text up to the end of its last whole UTF-8 character: a line
// the 1023-byte rule cut inside one is cut before it instead, as a Shift-JIS
// line keeps its bytes whole.
static std::size_t whole_characters(std::string_view text) {
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.size();
    const auto b = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return lead - 1 + length > text.size() ? lead - 1 : text.size();
}

// One option line: "-" and the option character, then its value after any
// blanks; trailing blanks stay part of the value.
static bool apply_line(std::string_view text) {
    const TextEncoding encoding = line_encoding();
    Option option = option_of(text.size() > 1 ? text[1] : '\n');
    if (apply_switch(option)) return true;
    if (option == Option::utf8) return start_utf8();
    if (option == Option::keyword || option == Option::id || option == Option::handle || option == Option::output) {
        std::string_view value = text.substr(2);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (value.empty()) return false;
        if (option == Option::output) return set_output_name(value, encoding);
        return apply_criterion(option, value, encoding);
    }
    emit_message(MessageId::illegal_option);
    return false;
}

bool read_option_file(const char* name) {
    HostError why;
    int fd = host_open_input(name, why);
    if (fd < 0) {
        say_file_failure(MessageId::file_not_found, name, reason_of(why));
        return false;
    }
    bool ok = open_source(fd, why);
    LineReader reader;
    reader_open(reader, fd, file_buffer.data(), file_buffer.size());
    reader.read = source.text == FileText::utf16_le || source.text == FileText::utf16_be ? read_utf16 : read_raw;
    Line line;
    while (ok && read_line(reader, line)) {
        std::string_view text = line.text;
        // Cut by the rule, not by a zero byte (which drops the rest of the
        // read, a broken character with it).
        if (!line.newline && text.size() == LINE_MOST_BYTES && line_encoding() == TextEncoding::utf8) {
            const std::size_t whole = whole_characters(text);
            reader_give_back(reader, text.size() - whole);
            text = text.substr(0, whole);
        }
        if (!text.empty() && text[0] == '-') ok = apply_line(text);
    }
    if (!ok && why != HostError::none) {
        say_file_failure(MessageId::file_not_found, name, reason_of(why));
    } else if (ok && reader.failed) {
        say_file_failure(MessageId::file_not_found, name, reason_of(reader.error));
        ok = false;
    }
    host_close(fd);
    return ok;
}
