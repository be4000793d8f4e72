/*
 * Converts UTF-8 text to CP932 through iconv_text.
 */
#include "support/sjis.h"

#include <gtest/gtest.h>

#include "support/iconv_text.h"

std::string sjis(std::string_view utf8) {
    std::optional<std::string> cp932 = iconv_text("CP932", "UTF-8", utf8);
    // Non-fatal, so the test goes on with an empty string.
    if (!cp932) ADD_FAILURE() << "no CP932 form for: " << utf8;
    return cp932.value_or("");
}
