// Long byte strings compared without printing them whole: a failure shows
// where they part and a few bytes from there.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
    auto at = static_cast<std::size_t>(g - got.begin());
    return ::testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                         << " were expected, parting at byte " << at << ": got "
                                         << ::testing::PrintToString(got.substr(at, 12)) << ", expected "
                                         << ::testing::PrintToString(expected.substr(at, 12));
}
