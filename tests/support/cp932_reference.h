// CP932 to UTF-8 by the platform's converter called directly, one text at a
// time: the reference the program's table-driven conversion is held to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The UTF-8 form of the CP932 text, or nothing when some of it has none.
std::optional<std::string> reference_utf8(std::string_view cp932);
