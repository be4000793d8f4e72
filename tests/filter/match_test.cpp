#include "filter/match.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/templates.h"
#include "log_lines.h"
#include "match_oracle.h"
#include "support/each_vectors.h"

namespace {

// In each variant of the vector code, whose check of bytes against ranges
// the matcher is.
class MatchTemplate : public InEachVectors {};
KESTORIN_IN_EACH_VECTORS(MatchTemplate);

struct MatchCase {
    const char* what;
    std::string tpl;
    std::string text;  // the line without its newline
    TestLine::End end;
    std::string beyond;  // bytes in memory after the line
    bool matches;
};

TEST_P(MatchTemplate, ByteClasses) {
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
        EXPECT_EQ(match_template(line, compile_template(c.tpl)), c.matches) << c.what;
    }
}

// A template byte that faces the end of the line never matches, whatever
// the memory after the line holds; "." accepts the newline but not the end.
TEST_P(MatchTemplate, EndOfLine) {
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
        EXPECT_EQ(match_template(line, compile_template(c.tpl)), c.matches) << c.what;
    }
}

// The matcher must answer as the plain rules do on every line, near misses
// and short lines above all: mutate real headers a byte at a time and cut
// them at every length.
TEST_P(MatchTemplate, AgreesWithThePlainRules) {
    const std::string_view templates[] = {TPL_ROOM3,      TPL_ROOM3_MASKED,  TPL_ROOM5,      TPL_ROOM5_MASKED,
                                          TPL_HOME_PARTY, TPL_DATED_LISTING, TPL_MES_PROMPT, TPL_ROOM_HEADING,
                                          TPL_CCS_PROMPT, TPL_WIDE_PROMPT};
    const std::string bases[] = {"001/023   ABC01234  handle", "001/023   ********", "00012/00345 XYZ98765  h",
                                 "012  [96/01/31 12:34]  ABC01234      title",
                                 "x1 handle............  ABC01234  03/02 21:20 tail",
                                 "- FSIG012 MES(10):R", "\x81\x7C\x89\xEF\x8B\x63\x8E\xBA" "05 room",
                                 "CCS(5)>E", "\x81\x84 go"};
    const char replacements[] = {'0', '9', '/', 'A', 'Z', 'a', '*', ' ', '\n', '\r', '\x81', '\0', '.', ':'};
    for (std::string_view tpl : templates) {
        const ByteRanges compiled = compile_template(tpl);
        for (const std::string& base : bases) {
            for (std::size_t at = 0; at <= base.size(); ++at) {
                for (char r : replacements) {
                    std::string text = base;
                    if (at < text.size()) text[at] = r;
                    for (std::size_t cut : {text.size(), at, at + 1}) {
                        if (cut > text.size()) continue;
                        std::string piece = text.substr(0, cut);
                        if (piece.find('\0') != std::string::npos) piece.resize(piece.find('\0'));
                        for (auto end : {TestLine::none, TestLine::lf, TestLine::crlf}) {
                            TestLine line(piece, end, "999");
                            ASSERT_EQ(match_template(line, compiled), oracle_match(line, tpl))
                                << tpl << " on \"" << piece << "\" end " << end;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
