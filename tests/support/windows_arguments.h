// A Windows command line is one string, which the C runtime of the program
// started splits back into arguments; this writes one so that it comes back
// exactly as it was.
#pragma once

#include <string>

// Quoted when it holds a blank or a quote or is empty; a quote escaped, and
// backslashes doubled only where they stand before a quote.
inline std::wstring quoted_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}
