#include "filter/search_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter/header.h"
#include "log_lines.h"

namespace {

// Criteria go straight into the slots, in order; "" leaves a slot empty.
struct Criteria {
    std::vector<std::string> ids, handles, keywords;
};

template <typename Table>
void fill(Table& table, const std::vector<std::string>& entries) {
    ASSERT_LE(entries.size(), table.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ASSERT_LT(entries[i].size(), table[i].size());
        std::memcpy(table[i].data(), entries[i].c_str(), entries[i].size() + 1);
    }
}

struct SelectCase {
    const char* what;
    std::string header;
    Criteria criteria;
    bool selected;
};

class HeaderSelected : public ::testing::Test {
protected:
    void SetUp() override {
        clear_search_tables();
    }

    static void check(const SelectCase& c) {
        clear_search_tables();
        fill(search_tables.ids, c.criteria.ids);
        fill(search_tables.handles, c.criteria.handles);
        fill(search_tables.keywords, c.criteria.keywords);
        TestLine line(c.header);
        FilterSettings every_layout;
        every_layout.enable_home_party = true;
        every_layout.enable_dated_listing = true;
        HeaderKind kind = classify_header(line, every_layout);
        ASSERT_NE(kind, HeaderKind::none) << c.what;
        EXPECT_EQ(header_selected(line, kind), c.selected) << c.what;
    }
};

// Handle 山田太郎, title 会議のお知らせ ("notice of a meeting").
std::string yamada() { return room5_header("ABC01234", "山田太郎", "会議のお知らせ"); }
// Handle 佐藤花子, title 昼食について ("about lunch").
std::string sato() { return room3_header("XYZ00001", "佐藤花子", "昼食について"); }
// Title 山田のホームパーティー ("Yamada's home party"); the layout has no handle.
std::string party() { return home_party_header("DEF05678", "山田のホームパーティー"); }
// Handle 鈴木一郎; the layout has no title.
std::string listing() { return dated_listing_header("鈴木一郎", "GHI09999"); }

TEST_F(HeaderSelected, IdsAreComparedWholeWithTheIdField) {
    const SelectCase cases[] = {
        {"no criteria selects nothing", yamada(), {}, false},
        {"equal ID", yamada(), {{"ABC01234"}, {}, {}}, true},
        {"ID differing in its last digit", yamada(), {{"ABC01235"}, {}, {}}, false},
        {"ID of a 3-digit header", sato(), {{"XYZ00001"}, {}, {}}, true},
        {"ID of a home party header", party(), {{"DEF05678"}, {}, {}}, true},
        {"ID of a dated listing", listing(), {{"GHI09999"}, {}, {}}, true},
        {"a later ID of the table", yamada(), {{"AAA00000", "XYZ00001", "ABC01234"}, {}, {}},
         true},
        {"a masked ID matches no ID",
         room5_header("********", "山田太郎", "会議のお知らせ"), {{"ABC01234"}, {}, {}}, false},
        {"the ID text in the handle column does not count",
         room5_header("XYZ00001", "ABC01234", "ABC01234"), {{"ABC01234"}, {}, {}}, false},
        {"an empty slot ends the table", yamada(), {{"", "ABC01234"}, {}, {}}, false},
    };
    for (const auto& c : cases) check(c);
}

TEST_F(HeaderSelected, HandlesAndKeywordsAreFoundInsideTheirOwnField) {
    const SelectCase cases[] = {
        {"part of the handle", yamada(), {{}, {sjis("田太")}, {}}, true},
        {"the whole 16-byte handle field", yamada(), {{}, {column("山田太郎", 16)}, {}}, true},
        {"16 bytes differing in one character", yamada(), {{}, {column("山田太朗", 16)}, {}},
         false},
        {"a handle is not looked for in the title", yamada(), {{}, {sjis("会議")}, {}}, false},
        {"part of the title", yamada(), {{}, {}, {sjis("お知らせ")}}, true},
        {"a keyword is not looked for in the handle", yamada(), {{}, {}, {sjis("山田")}}, false},
        {"keywords are case-sensitive", room5_header("ABC01234", "Yamada", "Meeting notes"),
         {{}, {}, {"meeting"}}, false},
        {"a later keyword after failing ID and handle", yamada(),
         {{"XYZ00001"}, {sjis("佐藤")}, {sjis("昼食"), sjis("知らせ")}}, true},
        {"an empty handle slot ends the table", yamada(), {{}, {"", sjis("山田")}, {}}, false},
        {"no handle in a home party header", party(), {{}, {sjis("山田")}, {}}, false},
        {"keyword in a home party title", party(), {{}, {}, {sjis("山田")}}, true},
        {"no title in a dated listing", listing(), {{}, {}, {sjis("鈴木")}}, false},
        {"handle in a dated listing", listing(), {{}, {sjis("鈴木")}, {}}, true},
    };
    for (const auto& c : cases) check(c);
}

// Shift-JIS is not decoded: a criterion matches wherever its bytes occur,
// and a field ends at its byte count, even inside a character.
TEST_F(HeaderSelected, BytesNotCharacters) {
    // " あいうえおかきく" in columns 20 to 36: the handle field ends with the
    // first byte of "く".
    const std::string cut_handle =
        "001/023   ABC01234  " + sjis(" あいうえおかきく") + " " + sjis("題名");
    // 39 dashes, then "漢字" from column 78: the title field ends with the
    // first byte of "漢".
    const std::string cut_title =
        "00012/00345 ABC01234  " + column("山田", 16) + " " + std::string(39, '-') + sjis("漢字");
    const SelectCase cases[] = {
        // "ア" is 83 41, and 41 is "A".
        {"a capital matches the second byte of ア", room5_header("ABC01234", "アイ", "題名"),
         {{}, {"A"}, {}}, true},
        // "表" is 95 5C, and 5C is a backslash.
        {"a backslash matches the second byte of 表", room5_header("ABC01234", "山田", "表示"),
         {{}, {}, {"\\"}}, true},
        // "メア" is 83 81 83 41; "＜" is 81 83, the bytes across the two.
        {"a character across two others", room5_header("ABC01234", "山田", "メア"),
         {{}, {}, {sjis("＜")}}, true},
        {"the character cut by the handle's end", cut_handle, {{}, {sjis("く")}, {}}, false},
        {"the character before the cut", cut_handle, {{}, {sjis("き")}, {}}, true},
        {"the character cut by the title's end", cut_title, {{}, {}, {sjis("漢")}}, false},
        {"the bytes before the cut", cut_title, {{}, {}, {"---"}}, true},
    };
    for (const auto& c : cases) check(c);
}

}  // namespace
