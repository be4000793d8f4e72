#include "support/cp932_reference.h"

#include <windows.h>

// Through UTF-16 with the system's tables for code page 932; a code without
// a character fails rather than turning into the default character.
std::optional<std::string> reference_utf8(std::string_view cp932) {
    if (cp932.empty()) return std::string();
    const int in_size = static_cast<int>(cp932.size());
    int wide_size = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), in_size, nullptr, 0);
    if (wide_size <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), in_size, wide.data(), wide_size);
    int out_size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(out_size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, out.data(), out_size, nullptr, nullptr);
    return out;
}
