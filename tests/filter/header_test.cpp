/*
 * Checks how a log line is recognised as a message header and how its ID, handle and title are cut
 * out. Tables of made lines go through classify_header under chosen switches, and through
 * header_field with a kind given by the case, so the two steps are tested apart. Many lines are
 * followed in memory by bytes that would complete a header or a field, which makes a read past the
 * end of the line visible as a wrong result.
 */
#include "filter/header.h"

#include <gtest/gtest.h>

#include <string>

#include "log_lines.h"

namespace {

// Lets a failed comparison print the names of the kinds. The final "?" is reached only by a value
// outside the enumeration.
const char* kind_name(HeaderKind kind) {
    switch (kind) {
    case HeaderKind::none: return "none";
    case HeaderKind::room3: return "room3";
    case HeaderKind::room5: return "room5";
    case HeaderKind::home_party: return "home_party";
    case HeaderKind::dated_listing: return "dated_listing";
    }
    return "?";
}

// The run switches that decide which layouts are looked for.
struct Layouts {
    bool home_party = false;  // -h
    bool dated = false;       // -m
    bool no_room3 = false;    // -3
    bool no_room5 = false;    // -5
};

// The switch sets are filled by position, in the order of the members of Layouts; reordering those
// would silently change what each constant turns on.
constexpr Layouts DEFAULT{};
constexpr Layouts H{true, false, false, false};
constexpr Layouts M{false, true, false, false};
constexpr Layouts HM{true, true, false, false};
constexpr Layouts NO3{false, false, true, false};
constexpr Layouts NO5{false, false, false, true};

// A line and the kind it should be given. The last two members have defaults, so most rows stop at
// the kind and describe a line ending in LF.
struct ClassifyCase {
    const char* what;
    std::string text;
    Layouts layouts;
    HeaderKind kind;  // none: the line opens no message
    // Bytes placed in memory right after the line. They are not part of it and must not influence
    // the result.
    std::string beyond = {};
    TestLine::End end = TestLine::lf;
};

// Copies the four layout switches into fresh settings, so no case depends on the one before, and
// leaves the other settings at their defaults.
void check(const ClassifyCase& c) {
    FilterSettings settings;
    settings.enable_home_party = c.layouts.home_party;
    settings.enable_dated_listing = c.layouts.dated;
    settings.exclude_room3 = c.layouts.no_room3;
    settings.exclude_room5 = c.layouts.no_room5;
    // The constructor takes the ending before the bytes beyond, the reverse of their order in
    // ClassifyCase.
    TestLine line(c.text, c.end, c.beyond);
    EXPECT_STREQ(kind_name(classify_header(line, settings)), kind_name(c.kind)) << c.what;
}

// Two lines end exactly with their template and have no newline, such as the 18 bytes of "001/023
// ABC01234", so a match may not depend on a further byte. What follows a complete template is
// free.
TEST(Header, EveryLayoutIsRecognised) {
    const ClassifyCase cases[] = {
        {"3-digit room", room3_header("ABC01234", "山田太郎", "会議のお知らせ"), DEFAULT, HeaderKind::room3},
        {"3-digit room, masked ID", room3_header("********", "山田太郎", "会議のお知らせ"),
         DEFAULT, HeaderKind::room3},
        {"5-digit room", room5_header("XYZ00001", "佐藤", "昼食について"), DEFAULT, HeaderKind::room5},
        {"5-digit room, masked ID", room5_header("********", "佐藤", "昼食について"), DEFAULT, HeaderKind::room5},
        {"home party with -h", home_party_header("DEF05678", "ホームパーティー"), H, HeaderKind::home_party},
        {"dated listing with -m", dated_listing_header("鈴木一郎", "GHI09999"), M, HeaderKind::dated_listing},
        {"line exactly as long as the 3-digit template", "001/023   ABC01234", DEFAULT, HeaderKind::room3, "", TestLine::none},
        {"line exactly as long as the dated template",
         " 1  " + column("鈴木", 16) + "  GHI09999  03/15 21:07", M, HeaderKind::dated_listing, "", TestLine::none},
        {"template followed by anything", "00012/00345 XYZ00001whatever follows", DEFAULT, HeaderKind::room5},
        {"CR LF line", room5_header("XYZ00001", "佐藤", "昼食"), DEFAULT, HeaderKind::room5, "", TestLine::crlf},
        // A "/" early in the handle's run of any-bytes, at a column of no other layout.
        {"dated listing with '/' at column 10", " 1  " + column("abcdef/ghi", 16) + "  GHI09999  03/15 21:07",
         M, HeaderKind::dated_listing},
    };
    for (const auto& c : cases) check(c);
}

// Each line misses its template by little. In "001/023   ABC0123" the missing "4" lies in memory
// just past the end and must not complete the ID. A dated listing is also refused when its first
// slash stands where another layout has its own: column 3 for 3-digit rooms, 5 for 5-digit rooms,
// 8 for home parties. At column 10, in the test above, it is accepted.
TEST(Header, TemplateFailuresOpenNoMessage) {
    const ClassifyCase cases[] = {
        {"lower-case ID", room3_header("abc01234", "山田太郎", "会議"), DEFAULT, HeaderKind::none},
        {"line ends inside the ID", "001/023   ABC0123", DEFAULT, HeaderKind::none},
        {"ID completed only beyond the end", "001/023   ABC0123", DEFAULT, HeaderKind::none, "4", TestLine::none},
        {"letter in the room number", "0001A/00345 XYZ00001", DEFAULT, HeaderKind::none},
        {"masked ID with one digit", "00012/00345 *******1", DEFAULT, HeaderKind::none},
        {"two spaces in a 5-digit header", "00012/00345  XYZ00001", DEFAULT, HeaderKind::none},
        {"home party without colon in the time", "012  [96/01/31 1234]  DEF05678", H, HeaderKind::none},
        {"dated listing one byte short", " 1  " + column("鈴木", 16) + "  GHI09999  03/15 21:",
         M, HeaderKind::none, "0", TestLine::none},
        // Dated listings whose handle holds a "/" at a column of another layout.
        {"dated listing with '/' at column 3", " 1 /" + column("鈴木", 16) + "  GHI09999  03/15 21:07",
         M, HeaderKind::none},
        {"dated listing with '/' at column 5", " 1  " + column("a/b", 16) + "  GHI09999  03/15 21:07",
         M, HeaderKind::none},
        {"dated listing with '/' at column 8, -h", " 1  " + column("abcd/", 16) + "  GHI09999  03/15 21:07",
         HM, HeaderKind::none},
        {"first '/' far along the line, -m",
         sjis("この行には四十バイトを超えたところに区切り an/or が一つある"), M, HeaderKind::none},
    };
    for (const auto& c : cases) check(c);
}

// Lines without a slash, and proper headers whose layout is not being looked for. The home party
// case runs with -m and the listing case with -h, so one switch must not enable the other's
// layout. The line "001" is followed in memory by the rest of a valid header, which would match if
// the search for the slash ran past the end.
TEST(Header, LinesNeverTakenForAHeader) {
    const ClassifyCase cases[] = {
        {"no '/' at all", sjis("明日は十時から会議です。"), HM, HeaderKind::none},
        {"empty line", "", HM, HeaderKind::none},
        {"the '/' lies beyond the end", "001", HM, HeaderKind::none,
         "/023   ABC01234", TestLine::none},
        {"3-digit header with -3", room3_header("ABC01234", "山田太郎", "会議"), NO3, HeaderKind::none},
        {"5-digit header with -5", room5_header("XYZ00001", "佐藤", "昼食"), NO5, HeaderKind::none},
        {"home party without -h", home_party_header("DEF05678", "パーティー"), M, HeaderKind::none},
        {"dated listing without -m", dated_listing_header("鈴木一郎", "GHI09999"), H, HeaderKind::none},
        {"dated listing with '/' at column 8, no -h",
         " 1  " + column("abcd/", 16) + "  GHI09999  03/15 21:07", M, HeaderKind::none},
        {"first '/' far along the line, no -m",
         sjis("この行には四十バイトを超えたところに区切り an/or が一つある"), H, HeaderKind::none},
    };
    for (const auto& c : cases) check(c);
}

// A switch that excluded both room layouts would pass the tests above but fail here.
TEST(Header, ExclusionsOnlyTouchTheirOwnLayout) {
    const ClassifyCase cases[] = {
        {"-3 leaves 5-digit headers", room5_header("XYZ00001", "佐藤", "昼食"), NO3, HeaderKind::room5},
        {"-5 leaves 3-digit headers", room3_header("ABC01234", "山田太郎", "会議"), NO5, HeaderKind::room3},
    };
    for (const auto& c : cases) check(c);
}

// Copies the field into a string before the scratch space goes out of scope, so the result stays
// valid even where header_field hands back a view into it.
std::string field_of(const Line& line, HeaderKind kind, Field field) {
    FieldScratch scratch;
    return std::string(header_field(line, kind, field, scratch));
}

// The kind is stated by the case and not taken from classify_header, so even a line cut short
// inside its ID can be asked for fields.
struct FieldCase {
    const char* what;
    HeaderKind kind;
    std::string text;
    TestLine::End end;
    std::string beyond;
    // The expected fields; an empty string where the layout lacks the field or the line ends
    // before it.
    std::string id, handle, title;
};

// Each kind has its own columns. In a 3-digit header the ID starts at byte 10, the handle at 20
// and the title at 38; in a 5-digit one they start at 12, 22 and 39. Handles are 16 bytes and
// titles 40, padding included, so the expected values are padded as well.
TEST(Header, FieldsAreCutAtTheColumnsOfTheKind) {
    // A title that runs past its 40 bytes, so the cut shows.
    const std::string long_title = column("会議のお知らせ", 40) + "| beyond the title";
    const FieldCase cases[] = {
        {"3-digit room", HeaderKind::room3,
         room3_header("ABC01234", "山田太郎", "会議のお知らせ") + column("", 40) + "|",
         TestLine::lf, "", "ABC01234", column("山田太郎", 16), column("会議のお知らせ", 40)},
        {"3-digit room, title cut to 40 bytes", HeaderKind::room3,
         "001/023   ABC01234  " + column("山田太郎", 16) + "  " + long_title, TestLine::lf, "",
         "ABC01234", column("山田太郎", 16), column("会議のお知らせ", 40)},
        {"5-digit room", HeaderKind::room5,
         "00012/00345 XYZ00001  " + column("佐藤花子", 16) + " " + long_title, TestLine::lf, "",
         "XYZ00001", column("佐藤花子", 16), column("会議のお知らせ", 40)},
        {"home party: no handle", HeaderKind::home_party,
         home_party_header("DEF05678", "ホームパーティー") + column("", 40), TestLine::lf, "",
         "DEF05678", "", column("ホームパーティー", 40)},
        {"dated listing: no title", HeaderKind::dated_listing,
         dated_listing_header("鈴木一郎", "GHI09999") + "  and more text", TestLine::lf, "",
         "GHI09999", column("鈴木一郎", 16), ""},
        {"masked ID", HeaderKind::room5,
         "00012/00345 ********  " + column("佐藤花子", 16) + " " + long_title, TestLine::lf, "",
         "********", column("佐藤花子", 16), column("会議のお知らせ", 40)},
        {"no kind: all empty", HeaderKind::none,
         room5_header("XYZ00001", "佐藤花子", "昼食について"), TestLine::lf, "", "", "", ""},
    };
    for (const auto& c : cases) {
        TestLine line(c.text, c.end, c.beyond);
        EXPECT_EQ(field_of(line, c.kind, Field::id), c.id) << c.what;
        EXPECT_EQ(field_of(line, c.kind, Field::handle), c.handle) << c.what;
        EXPECT_EQ(field_of(line, c.kind, Field::title), c.title) << c.what;
    }
}

// A field takes bytes up to its capacity or the end of the line, the
// newline included; one that starts at or past the end is empty, whatever
// the memory after the line holds.
TEST(Header, FieldsStopAtTheEndOfTheLine) {
    // Ends exactly where a 3-digit header's title would start: 20 bytes up to the handle, 16 of
    // handle and 2 spaces make 38.
    const std::string to_title = "001/023   ABC01234  " + column("山田太郎", 16) + "  ";
    // A title of two characters followed by a newline gives 5 bytes, not 40, and CR LF gives the
    // same 5. With "001/023   ABC01" the ID is the 5 bytes present, although "234" follows in
    // memory. In the last case the text from column 20 is 17 bytes long, so one space brings the
    // title to column 38.
    const FieldCase cases[] = {
        {"short title keeps its newline", HeaderKind::room5,
         room5_header("XYZ00001", "佐藤", "昼食"), TestLine::lf, "", "XYZ00001",
         column("佐藤", 16), sjis("昼食") + "\n"},
        {"CR LF arrives as one newline", HeaderKind::room5,
         room5_header("XYZ00001", "佐藤", "昼食"), TestLine::crlf, "", "XYZ00001",
         column("佐藤", 16), sjis("昼食") + "\n"},
        {"line ends where the title starts", HeaderKind::room3, to_title, TestLine::none,
         "GARBAGE", "ABC01234", column("山田太郎", 16), ""},
        {"newline where the title starts", HeaderKind::room3, to_title, TestLine::lf, "GARBAGE",
         "ABC01234", column("山田太郎", 16), "\n"},
        {"line ends after the ID", HeaderKind::room3, "001/023   ABC01234", TestLine::none,
         "  handle-like bytes  and a title", "ABC01234", "", ""},
        {"line ends inside the ID", HeaderKind::room3, "001/023   ABC01", TestLine::none, "234",
         "ABC01", "", ""},
        {"newline right after the dated ID", HeaderKind::dated_listing,
         " 1  " + column("鈴木", 16) + "  GHI09999", TestLine::lf, "", "GHI09999",
         column("鈴木", 16), ""},
        // " あいうえおかきく" fills columns 20 to 36: the 16-byte handle ends
        // with the first byte of "く".
        {"handle cut inside a two-byte character", HeaderKind::room3,
         "001/023   ABC01234  " + sjis(" あいうえおかきく") + " " + sjis("題"), TestLine::lf, "",
         "ABC01234", sjis(" あいうえおかき") + "\x82", sjis("題") + "\n"},
    };
    for (const auto& c : cases) {
        // Places the bytes beyond directly behind the line, so a field that ran over the end would
        // pick up "GARBAGE" or the rest of an ID and fail the comparison.
        TestLine line(c.text, c.end, c.beyond);
        EXPECT_EQ(field_of(line, c.kind, Field::id), c.id) << c.what;
        EXPECT_EQ(field_of(line, c.kind, Field::handle), c.handle) << c.what;
        EXPECT_EQ(field_of(line, c.kind, Field::title), c.title) << c.what;
    }
}

}  // namespace
