// A whole text through glibc's iconv, for the test helpers that convert
// between UTF-8 and CP932. No test framework here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text in encoding `to`, or nothing when iconv lacks the encodings or
// some of the text has no form there.
std::optional<std::string> iconv_text(const char* to, const char* from, std::string_view text);
