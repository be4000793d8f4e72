#include "encoding/convert_platform.h"

#include <windows.h>

namespace {
constexpr UINT SHIFT_JIS = 932;

// One character of code page from, through UTF-16, into code page to.
// MB_ERR_INVALID_CHARS makes a code without a character fail instead of
// turning into the code page's default character.
std::size_t convert(UINT from, UINT to, const char* in, std::size_t size, char* out, std::size_t room) {
    wchar_t wide[4];
    int wide_size = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in, static_cast<int>(size), wide, 4);
    if (wide_size <= 0) return 0;
    // For UTF-8 the default-character arguments must be null; every UTF-16
    // text has a UTF-8 form anyway.
    BOOL used_default = FALSE;
    BOOL* lost = to == CP_UTF8 ? nullptr : &used_default;
    DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    int out_size = WideCharToMultiByte(to, flags, wide, wide_size, out, static_cast<int>(room), nullptr, lost);
    if (out_size <= 0 || used_default) return 0;
    return static_cast<std::size_t>(out_size);
}
}  // namespace

bool platform_converter_open() { return IsValidCodePage(SHIFT_JIS) && IsValidCodePage(CP_UTF8); }

std::size_t platform_code_to_utf8(const char* code, std::size_t size, char* out, std::size_t room) {
    return convert(SHIFT_JIS, CP_UTF8, code, size, out, room);
}

std::size_t platform_char_to_cp932(const char* utf8, std::size_t size, char* out, std::size_t room) {
    return convert(CP_UTF8, SHIFT_JIS, utf8, size, out, room);
}
