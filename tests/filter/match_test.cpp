#include "filter/match.h"

#include <gtest/gtest.h>

#include <string>

#include "log_lines.h"

namespace {

struct MatchCase {
    const char* what;
    std::string tpl;
    std::string text;  // the line without its newline
    TestLine::End end;
    std::string beyond;  // bytes in memory after the line
    bool matches;
};

TEST(MatchTemplate, ByteClasses) {
    const MatchCase cases[] = {
        {"digits 0 and 9", "000", "019", TestLine::lf, "", true},
        {"'/' just below '0'", "0", "/", TestLine::lf, "", false},
        {"':' just above '9'", "0", ":", TestLine::lf, "", false},
        // "０", full-width zero: 82 4F.
        {"a full-width digit is no digit", "0", sjis("０"), TestLine::lf, "", false},
        {"capitals A and Z", "AA", "AZ", TestLine::lf, "", true},
        {"'@' just below 'A'", "A", "@", TestLine::lf, "", false},
        {"'[' just above 'Z'", "A", "[", TestLine::lf, "", false},
        {"lower case is no capital", "A", "a", TestLine::lf, "", false},
        // "ﾁ", a half-width katakana: C1, which is 'A' with the top bit set.
        {"a byte above 0x80 is no capital", "A", sjis("ﾁ"), TestLine::lf, "", false},
        {"'.' takes a space and high bytes", "...", " \xFF\x80", TestLine::lf, "", true},
        {"literal bytes must be equal", "CCS(.)>", "CCS(1)> rest", TestLine::lf, "", true},
        {"literals are case-sensitive", "CCS(.)>", "ccs(1)>", TestLine::lf, "", false},
        // "＞" is 81 84, "＜" 81 83: only the second byte differs.
        {"two-byte literal, equal", sjis("＞"), sjis("＞です"), TestLine::lf, "", true},
        {"two-byte literal, second byte differs", sjis("＞"), sjis("＜"), TestLine::lf, "",
         false},
        {"only the template's length is examined", "00/", "12/ and anything", TestLine::lf, "",
         true},
        {"an empty template matches even an empty line", "", "", TestLine::none, "", true},
    };
    for (const auto& c : cases) {
        TestLine line(c.text, c.end, c.beyond);
        EXPECT_EQ(match_template(line, c.tpl), c.matches) << c.what;
    }
}

// A template byte that faces the end of the line never matches, whatever
// the memory after the line holds; "." accepts the newline but not the end.
TEST(MatchTemplate, EndOfLine) {
    const MatchCase cases[] = {
        {"line exactly as long as the template", "000/000   AAA00000", "001/023   ABC01234",
         TestLine::none, "", true},
        {"line one byte short", "000/000   AAA00000", "001/023   ABC0123", TestLine::lf, "",
         false},
        {"missing byte lies beyond the end", "000/000   AAA00000", "001/023   ABC0123",
         TestLine::none, "4", false},
        {"literal facing the end", "ab", "a", TestLine::none, "b", false},
        {"'.' accepts the newline", "a.", "a", TestLine::lf, "", true},
        {"'.' does not accept the end", "a.", "a", TestLine::none, "x", false},
        {"'.' after the newline faces the end", "a..", "a", TestLine::lf, "x", false},
        {"CR LF is one newline for '.'", "a.", "a", TestLine::crlf, "", true},
        {"CR LF is not two bytes", "a..", "a", TestLine::crlf, "", false},
        {"'0' facing the newline", "0", "", TestLine::lf, "", false},
        {"'A' facing the newline", "A", "", TestLine::lf, "", false},
        {"'.' on an empty line without newline", ".", "", TestLine::none, "x", false},
    };
    for (const auto& c : cases) {
        TestLine line(c.text, c.end, c.beyond);
        EXPECT_EQ(match_template(line, c.tpl), c.matches) << c.what;
    }
}

}  // namespace
