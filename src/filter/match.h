#pragma once

#include <string_view>

#include "textio/line.h"

// Whether the line begins with text the template describes. A template byte
// that faces the end of the line is a mismatch ("." accepts the newline, but
// not the end).
bool match_template(const Line& line, std::string_view tpl);
