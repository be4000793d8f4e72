// The template rules one byte at a time, as plainly as they are stated: the
// oracle the program's matcher is held to.
#pragma once

#include <string_view>

#include "textio/line.h"

// Whether the line, as the program sees it (its text, then its newline),
// begins with text the template describes.
inline bool oracle_match(const Line& line, std::string_view tpl) {
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        int b;  // the line's byte at i, the newline, or -1 past the end
        if (i < line.text.size()) b = static_cast<unsigned char>(line.text[i]);
        else if (i == line.text.size() && line.newline) b = '\n';
        else return false;
        switch (tpl[i]) {
        case '0':
            if (b < '0' || b > '9') return false;
            break;
        case 'A':
            if (b < 'A' || b > 'Z') return false;
            break;
        case '.': break;
        default:
            if (b != static_cast<unsigned char>(tpl[i])) return false;
        }
    }
    return true;
}
