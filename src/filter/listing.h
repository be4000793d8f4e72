// -l: the header lines alone, each after the log's name.
#pragma once

#include <string_view>

#include "encoding/text_encoding.h"
#include "textio/line.h"

// The name -l lines begin with: as the user gave it, in the output's
// encoding where names are held as characters (Windows); its bytes anywhere
// else. Standard input (nullptr) has none. The answer may lie in a buffer
// that the next call uses again.
std::string_view listing_name(const char* name, TextEncoding output);

// The header line alone, after the log's name and ":" when it has one, and
// always ending in a newline (a header cut by the 1023-byte rule, or the
// input's last line, may have none).
void list_header(const Line& header, std::string_view name);
