/*
 * Leaves the work to iconv_text, which rejects a text whole.
 */
#include "support/cp932_reference.h"

#include "support/iconv_text.h"

std::optional<std::string> reference_utf8(std::string_view cp932) { return iconv_text("UTF-8", "CP932", cp932); }
