// The wildcards of -o on Windows, fitted to names as a folder lists them.
#include "host/host_win32.h"

#include <gtest/gtest.h>

namespace {

TEST(HostWildcards, FitLongNamesAsCmdUsersKnowThem) {
    struct Case {
        const wchar_t* pattern;
        const wchar_t* name;
        bool fits;
    };
    const Case cases[] = {
        // The long names beside the short names the system made for them
        // (BACKUP~1.LOG, 0316~1.LOG): only a long name is ever fitted.
        {L"*.log", L"0316.log", true},
        {L"*.log", L"backup.logold", false},
        {L"*.log", L"0316.log~", false},
        {L"*.log", L"BACKUP~1.LOG", true},
        // Case, and "?" as one character, a pair of surrogates too.
        {L"*.LOG", L"a.log", true},
        {L"?.log", L"a.log", true},
        {L"?.log", L".log", false},
        {L"?.log", L"ab.log", false},
        {L"??.log", L"\U0001F600.log", false},
        {L"?.log", L"\U0001F600.log", true},
        {L"\u00DC*", L"\u00FCber.log", true},
        // "*" takes any run, the empty one too, and gives back what the rest needs.
        {L"*", L"", true},
        {L"a*b*c", L"abcbc", true},
        {L"a*b*c", L"abcb", false},
        {L"*a*a", L"aaaa", true},
        {L"03-*.log", L"03-.log", true},
        {L"x*", L"x.log.", true},
        {L"*.log", L"y.log ", false},
        // A pattern ending in ".*" fits names without a dot there too.
        {L"*.*", L"README", true},
        {L"read*.*", L"README", true},
        {L"*.*", L"a.b.c", true},
        {L"a.*", L"ab", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host_wildcard_matches(c.pattern, c.name), c.fits)
            << testing::PrintToString(std::wstring(c.pattern)) << " "
            << testing::PrintToString(std::wstring(c.name));
}

}  // namespace
