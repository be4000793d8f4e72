#include "support/sjis.h"

#include <gtest/gtest.h>
#include <windows.h>

// Through UTF-16 with the system's own tables for code page 932; a character
// without an exact CP932 form is a failure, not a look-alike.
std::string sjis(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int in_size = static_cast<int>(utf8.size());
    int wide_size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), in_size, wide.data(), wide_size);
    if (wide_size == 0) {
        ADD_FAILURE() << "not UTF-8: " << utf8;
        return {};
    }
    BOOL lost = FALSE;
    int out_size = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, nullptr, 0, nullptr, &lost);
    std::string out(static_cast<std::size_t>(out_size), '\0');
    WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide.data(), wide_size, out.data(), out_size, nullptr, &lost);
    if (lost) ADD_FAILURE() << "no CP932 form for: " << utf8;
    return out;
}
