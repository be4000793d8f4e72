// The template language (templates.h), compiled to the byte ranges of each
// column, and the one matcher.
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/byte_ranges.h"
#include "textio/line.h"

// "0" accepts a digit, "A" a capital letter, "." any byte; any other byte
// itself.
constexpr ByteRanges compile_template(std::string_view tpl) {
    ByteRanges r;
    r.size = tpl.size();
    for (std::size_t i = 0; i < tpl.size() && i < ByteRanges::CAPACITY; ++i) {
        auto t = static_cast<std::uint8_t>(tpl[i]);
        r.lo[i] = t == '0' ? '0' : t == 'A' ? 'A' : t == '.' ? 0 : t;
        r.span[i] = t == '0' ? 9 : t == 'A' ? 25 : t == '.' ? 255 : 0;
    }
    return r;
}

// The ranges every line that fits a or b fits: at each column the least
// range that holds both.
constexpr ByteRanges either_of(const ByteRanges& a, const ByteRanges& b) {
    ByteRanges r;
    r.size = a.size < b.size ? a.size : b.size;
    for (std::size_t i = 0; i < r.size; ++i) {
        unsigned lo = a.lo[i] < b.lo[i] ? a.lo[i] : b.lo[i];
        unsigned hi_a = a.lo[i] + a.span[i], hi_b = b.lo[i] + b.span[i];
        r.lo[i] = static_cast<std::uint8_t>(lo);
        r.span[i] = static_cast<std::uint8_t>((hi_a > hi_b ? hi_a : hi_b) - lo);
    }
    return r;
}

// Whether the line begins with text the template describes. A template byte
// that faces the end of the line is a mismatch ("." accepts the newline, but
// not the end).
// Its bench/run rows: every kestorin workload, most of all -b -h -m.
bool match_template(const Line& line, const ByteRanges& tpl);
