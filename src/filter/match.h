#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/line.h"

// A template (see templates.h) turned into the range of bytes each position
// accepts, so that a line is checked against it many bytes at a time.
struct CompiledTemplate {
    static constexpr std::size_t CAPACITY = 48;
    std::size_t size = 0;
    std::array<std::uint8_t, CAPACITY> lo{}, span{};  // accepts lo..lo+span
};

constexpr CompiledTemplate compile_template(std::string_view tpl) {
    CompiledTemplate c;
    c.size = tpl.size();
    for (std::size_t i = 0; i < CompiledTemplate::CAPACITY; ++i) {
        auto t = static_cast<std::uint8_t>(i < tpl.size() ? tpl[i] : '.');
        c.lo[i] = t == '0' ? '0' : t == 'A' ? 'A' : t == '.' ? 0 : t;
        c.span[i] = t == '0' ? 9 : t == 'A' ? 25 : t == '.' ? 255 : 0;
    }
    return c;
}

// Whether the line begins with text the template describes. A template byte
// that faces the end of the line is a mismatch ("." accepts the newline, but
// not the end).
bool match_template(const Line& line, const CompiledTemplate& tpl);
