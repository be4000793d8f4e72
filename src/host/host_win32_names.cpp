// Names between the UTF-16 Windows holds them in and the UTF-8 the program
// holds them in: the command line, and every name the host hands to the
// wide API or reads back from it. The host's other two Windows files use
// these; of each other's, host_win32.cpp calls only host_open_form of the
// wildcards file, which calls nothing of it back.
#include "host/host_win32.h"

#include <array>
#include <cstdint>

#include "encoding/utf8.h"

namespace {
constexpr std::size_t WIDE_NAME_UNITS = HOST_WIDE_NAME_UNITS;
// Every argument as UTF-8: at most 3 bytes for each UTF-16 unit, and a zero.
std::array<char, 3 * WIDE_NAME_UNITS + WIDE_NAME_UNITS> argument_bytes;
std::array<char*, WIDE_NAME_UNITS / 2 + 1> argument_list;
}  // namespace

// A UTF-16 text as UTF-8 at out, zero-terminated, within room bytes (at
// least 1); answers the bytes written before the zero. A surrogate without
// its pair is written as a 3-byte sequence of its own (as WTF-8 does), so
// even such a name comes back as it was.
std::size_t host_utf8_of(const wchar_t* w, char* out, std::size_t room) {
    std::size_t at = 0;
    for (; *w != 0 && at + UTF8_MOST_BYTES + 1 < room; ++w) {  // room for one more and the zero
        std::uint32_t c = static_cast<std::uint16_t>(*w);
        if (c >= 0xD800 && c < 0xDC00 && w[1] >= 0xDC00 && w[1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(*++w) - 0xDC00);
        at = static_cast<std::size_t>(utf8_put(out + at, c) - out);
    }
    out[at] = '\0';
    return at;
}

char** host_utf8_arguments(int argc, wchar_t** argv) {
    std::size_t at = 0;
    int n = 0;
    for (; n < argc && n + 1 < static_cast<int>(argument_list.size()); ++n) {
        argument_list[static_cast<std::size_t>(n)] = argument_bytes.data() + at;
        at += host_utf8_of(argv[n], argument_bytes.data() + at, argument_bytes.size() - at) + 1;
    }
    argument_list[static_cast<std::size_t>(n)] = nullptr;
    return argument_list.data();
}

// A name as the program holds it (UTF-8, see host_utf8_arguments) in the
// UTF-16 that Windows takes; nullptr when it is no such text.
const wchar_t* host_utf16_of(const char* name, wchar_t* out, std::size_t units) {
    std::size_t n = 0;
    for (auto p = reinterpret_cast<const unsigned char*>(name); *p != 0;) {
        std::uint32_t c = *p;
        int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0) return nullptr;
        c &= 0x7F >> more;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return nullptr;
            c = (c << 6) | (p[i] & 0x3F);
        }
        static constexpr std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (c < least[more] || c > 0x10FFFF) return nullptr;
        p += 1 + more;
        if (n + 3 > units) return nullptr;
        if (c >= 0x10000) {
            out[n++] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[n++] = static_cast<wchar_t>(c);
        }
    }
    out[n] = 0;
    return out;
}
