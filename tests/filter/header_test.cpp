#include "filter/header.h"

#include <gtest/gtest.h>

#include <string>

#include "log_lines.h"

namespace {

class Header : public ::testing::Test {
protected:
    void SetUp() override {
        current_kind = HeaderKind::none;
    }
};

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

constexpr Layouts DEFAULT{};
constexpr Layouts H{true, false, false, false};
constexpr Layouts M{false, true, false, false};
constexpr Layouts HM{true, true, false, false};
constexpr Layouts NO3{false, false, true, false};
constexpr Layouts NO5{false, false, false, true};

constexpr bool LEFT = false;  // current_kind stays as it was
constexpr bool SET = true;    // current_kind becomes `kind`, header or not

struct ClassifyCase {
    const char* what;
    std::string text;
    Layouts layouts;
    bool header;
    bool sets_kind;
    HeaderKind kind;
    std::string beyond = {};
    TestLine::End end = TestLine::lf;
};

// Every case runs from every earlier current_kind, so a kind that must be
// left alone cannot pass by being reset to the value it happened to hold.
void check(const ClassifyCase& c) {
    const HeaderKind all[] = {HeaderKind::none, HeaderKind::room3, HeaderKind::room5,
                              HeaderKind::home_party, HeaderKind::dated_listing};
    FilterSettings settings;
    settings.enable_home_party = c.layouts.home_party;
    settings.enable_dated_listing = c.layouts.dated;
    settings.exclude_room3 = c.layouts.no_room3;
    settings.exclude_room5 = c.layouts.no_room5;
    for (HeaderKind before : all) {
        current_kind = before;
        TestLine line(c.text, c.end, c.beyond);
        EXPECT_EQ(classify_header(line, settings), c.header) << c.what;
        EXPECT_STREQ(kind_name(current_kind), kind_name(c.sets_kind ? c.kind : before))
            << c.what << " (kind before: " << kind_name(before) << ")";
    }
}

TEST_F(Header, EveryLayoutIsRecognised) {
    const ClassifyCase cases[] = {
        {"3-digit room", room3_header("ABC01234", "山田太郎", "会議のお知らせ"), DEFAULT, true,
         SET, HeaderKind::room3},
        {"3-digit room, masked ID", room3_header("********", "山田太郎", "会議のお知らせ"),
         DEFAULT, true, SET, HeaderKind::room3},
        {"5-digit room", room5_header("XYZ00001", "佐藤", "昼食について"), DEFAULT, true, SET,
         HeaderKind::room5},
        {"5-digit room, masked ID", room5_header("********", "佐藤", "昼食について"), DEFAULT,
         true, SET, HeaderKind::room5},
        {"home party with -h", home_party_header("DEF05678", "ホームパーティー"), H, true, SET,
         HeaderKind::home_party},
        {"dated listing with -m", dated_listing_header("鈴木一郎", "GHI09999"), M, true, SET,
         HeaderKind::dated_listing},
        {"line exactly as long as the 3-digit template", "001/023   ABC01234", DEFAULT, true,
         SET, HeaderKind::room3, "", TestLine::none},
        {"line exactly as long as the dated template",
         " 1  " + column("鈴木", 16) + "  GHI09999  03/15 21:07", M, true, SET,
         HeaderKind::dated_listing, "", TestLine::none},
        {"template followed by anything", "00012/00345 XYZ00001whatever follows", DEFAULT,
         true, SET, HeaderKind::room5},
        {"CR LF line", room5_header("XYZ00001", "佐藤", "昼食"), DEFAULT, true, SET,
         HeaderKind::room5, "", TestLine::crlf},
        // A "/" early in the handle's run of any-bytes, at a column of no other layout.
        {"dated listing with '/' at column 10", " 1  " + column("abcdef/ghi", 16) + "  GHI09999  03/15 21:07",
         M, true, SET, HeaderKind::dated_listing},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Header, TemplateFailuresStillSetTheKind) {
    const ClassifyCase cases[] = {
        {"lower-case ID", room3_header("abc01234", "山田太郎", "会議"), DEFAULT, false, SET,
         HeaderKind::room3},
        {"line ends inside the ID", "001/023   ABC0123", DEFAULT, false, SET, HeaderKind::room3},
        {"ID completed only beyond the end", "001/023   ABC0123", DEFAULT, false, SET,
         HeaderKind::room3, "4", TestLine::none},
        {"letter in the room number", "0001A/00345 XYZ00001", DEFAULT, false, SET,
         HeaderKind::room5},
        {"masked ID with one digit", "00012/00345 *******1", DEFAULT, false, SET,
         HeaderKind::room5},
        {"two spaces in a 5-digit header", "00012/00345  XYZ00001", DEFAULT, false, SET,
         HeaderKind::room5},
        {"home party without colon in the time", "012  [96/01/31 1234]  DEF05678", H, false,
         SET, HeaderKind::home_party},
        {"dated listing one byte short", " 1  " + column("鈴木", 16) + "  GHI09999  03/15 21:",
         M, false, SET, HeaderKind::dated_listing, "0", TestLine::none},
        // Dated listings whose handle holds a "/" at a column of another layout.
        {"dated listing with '/' at column 3", " 1 /" + column("鈴木", 16) + "  GHI09999  03/15 21:07",
         M, false, SET, HeaderKind::room3},
        {"dated listing with '/' at column 5", " 1  " + column("a/b", 16) + "  GHI09999  03/15 21:07",
         M, false, SET, HeaderKind::room5},
        {"dated listing with '/' at column 8, -h", " 1  " + column("abcd/", 16) + "  GHI09999  03/15 21:07",
         HM, false, SET, HeaderKind::home_party},
        {"first '/' far along the line, -m",
         sjis("この行には四十バイトを超えたところに区切り an/or が一つある"), M, false, SET,
         HeaderKind::dated_listing},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Header, LinesThatLeaveTheKindAlone) {
    const ClassifyCase cases[] = {
        {"no '/' at all", sjis("明日は十時から会議です。"), HM, false, LEFT, HeaderKind::none},
        {"empty line", "", HM, false, LEFT, HeaderKind::none},
        {"the '/' lies beyond the end", "001", HM, false, LEFT, HeaderKind::none,
         "/023   ABC01234", TestLine::none},
        {"3-digit header with -3", room3_header("ABC01234", "山田太郎", "会議"), NO3, false,
         LEFT, HeaderKind::none},
        {"5-digit header with -5", room5_header("XYZ00001", "佐藤", "昼食"), NO5, false, LEFT,
         HeaderKind::none},
        {"home party without -h", home_party_header("DEF05678", "パーティー"), M, false, LEFT,
         HeaderKind::none},
        {"dated listing without -m", dated_listing_header("鈴木一郎", "GHI09999"), H, false,
         LEFT, HeaderKind::none},
        {"dated listing with '/' at column 8, no -h",
         " 1  " + column("abcd/", 16) + "  GHI09999  03/15 21:07", M, false, LEFT,
         HeaderKind::none},
        {"first '/' far along the line, no -m",
         sjis("この行には四十バイトを超えたところに区切り an/or が一つある"), H, false, LEFT,
         HeaderKind::none},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(Header, ExclusionsOnlyTouchTheirOwnLayout) {
    const ClassifyCase cases[] = {
        {"-3 leaves 5-digit headers", room5_header("XYZ00001", "佐藤", "昼食"), NO3, true, SET,
         HeaderKind::room5},
        {"-5 leaves 3-digit headers", room3_header("ABC01234", "山田太郎", "会議"), NO5, true,
         SET, HeaderKind::room3},
    };
    for (const auto& c : cases) check(c);
}

struct FieldCase {
    const char* what;
    HeaderKind kind;
    std::string text;
    TestLine::End end;
    std::string beyond;
    std::string id, handle, title;
};

TEST_F(Header, FieldsAreCutAtTheColumnsOfTheKind) {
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
        current_kind = c.kind;
        TestLine line(c.text, c.end, c.beyond);
        HeaderFields f = extract_fields(line);
        EXPECT_EQ(std::string(f.id.data()), c.id) << c.what;
        EXPECT_EQ(std::string(f.handle.data()), c.handle) << c.what;
        EXPECT_EQ(std::string(f.title.data()), c.title) << c.what;
    }
}

// A field takes bytes up to its capacity or the end of the line, the
// newline included; one that starts at or past the end is empty, whatever
// the memory after the line holds.
TEST_F(Header, FieldsStopAtTheEndOfTheLine) {
    const std::string to_title = "001/023   ABC01234  " + column("山田太郎", 16) + "  ";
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
        current_kind = c.kind;
        TestLine line(c.text, c.end, c.beyond);
        HeaderFields f = extract_fields(line);
        EXPECT_EQ(std::string(f.id.data()), c.id) << c.what;
        EXPECT_EQ(std::string(f.handle.data()), c.handle) << c.what;
        EXPECT_EQ(std::string(f.title.data()), c.title) << c.what;
    }
}

}  // namespace
