#include "filter/match.h"

// Whether line byte b satisfies template byte t.
static bool byte_fits(char t, unsigned char b) {
    switch (t) {
    case '0': return b >= '0' && b <= '9';
    case 'A': return b >= 'A' && b <= 'Z';
    case '.': return true;
    default: return b == static_cast<unsigned char>(t);
    }
}

bool match_template(const Line& line, std::string_view tpl) {
    // The line as seen is its text and its newline; a template byte facing
    // past that is a mismatch.
    std::size_t n = line.text.size();
    if (tpl.size() > n + (line.newline ? 1 : 0)) return false;
    std::size_t in_text = tpl.size() <= n ? tpl.size() : n;
    const auto* p = reinterpret_cast<const unsigned char*>(line.text.data());
    for (std::size_t i = 0; i < in_text; ++i)
        if (!byte_fits(tpl[i], p[i])) return false;
    return in_text == tpl.size() || byte_fits(tpl[n], '\n');
}
