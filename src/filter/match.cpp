#include "filter/match.h"

bool match_template(const Line& line, std::string_view tpl) {
    for (std::size_t i = 0; i < tpl.size(); ++i) {
        int b = line_byte(line, i);
        if (b < 0) return false;
        switch (tpl[i]) {
        case '0':
            if (b < '0' || b > '9') return false;
            break;
        case 'A':
            if (b < 'A' || b > 'Z') return false;
            break;
        case '.':
            break;
        default:
            if (b != static_cast<unsigned char>(tpl[i])) return false;
        }
    }
    return true;
}
