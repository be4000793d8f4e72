#include "filter/criteria.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter/header.h"
#include "log_lines.h"
#include "messages/catalogue.h"
#include "support/sjis.h"
#include "support/tables.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// These are plain functions so that a case can hold a pointer to the reader that belongs to its
// adder. Each call reads the table as it stands at that moment.
std::vector<std::string> keywords() { return entries(search_tables.keywords); }
std::vector<std::string> handles() { return entries(search_tables.handles); }
std::vector<std::string> ids() { return entries(search_tables.ids); }

// Comparisons with this text are exact, so nothing may precede or follow it on stderr, and two
// refusals in a row read as two texts joined. It holds only while the message language is English.
std::string message(MessageId id) { return std::string(catalogue_text(id, Language::english)); }

// Starts every test with empty tables and English messages. Without the language call, message()
// could be compared with output in whatever language an earlier test in the same process had set.
class Criteria : public ::testing::Test {
protected:
    void SetUp() override {
        clear_search_tables();
        set_message_language(Language::english);
    }
};

// Ties an adder to its reader, its size and its message, so that the same steps run over all three
// tables.
struct TableCase {
    const char* what;
    bool (*add)(std::string_view);
    std::vector<std::string> (*stored)();
    // Written out in the cases rather than taken from the table, so a change of table size fails
    // the test instead of passing unnoticed.
    std::size_t capacity;
    MessageId when_full;
    const char* entry_format;  // printf format of the i-th entry
};

// Builds a distinct text for each index, so the first and last slots can be told apart: "ABC%05u"
// with 7 gives "ABC00007". The format must take exactly one unsigned argument, hence the cast from
// size_t.
std::string entry(const TableCase& t, std::size_t i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, t.entry_format, static_cast<unsigned>(i));
    return buffer;
}

TEST_F(Criteria, TablesHoldTheirCapacityAndRefuseMore) {
    const TableCase tables[] = {
        {"keywords", add_keyword, keywords, 20, MessageId::too_many_keywords, "kw%u"},
        {"handles", add_handle, handles, 20, MessageId::too_many_handles, "handle%u"},
        {"ids", add_id, ids, 30, MessageId::too_many_ids, "ABC%05u"},
    };
    for (const auto& t : tables) {
        clear_search_tables();
        set_message_language(Language::english);
        // The capture spans the whole filling, so a message printed by an add that still returns
        // true fails the case too.
        CaptureStderr();
        for (std::size_t i = 0; i < t.capacity; ++i) EXPECT_TRUE(t.add(entry(t, i))) << t.what << " " << i;
        EXPECT_EQ(GetCapturedStderr(), "") << t.what;

        CaptureStderr();
        // The index is one past the last stored entry. For IDs that is "ABC00030", which is well
        // formed, so only the full table can be the reason for the refusal.
        EXPECT_FALSE(t.add(entry(t, t.capacity))) << t.what;
        EXPECT_EQ(GetCapturedStderr(), message(t.when_full)) << t.what;

        // Read after the refusal: the size shows that nothing was appended, and the last entry
        // that the refused text did not overwrite the final slot. The size is asserted because
        // front() and back() need a non-empty vector.
        std::vector<std::string> stored = t.stored();
        ASSERT_EQ(stored.size(), t.capacity) << t.what;
        EXPECT_EQ(stored.front(), entry(t, 0)) << t.what;
        EXPECT_EQ(stored.back(), entry(t, t.capacity - 1)) << t.what;
    }
}

// The table is looked at before the text: even an empty text is refused.
TEST_F(Criteria, EmptyTextIsRefusedByAFullTable) {
    // Twenty is the capacity of both tables. The same text can fill them because duplicates take a
    // slot of their own.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(add_keyword("k"));
        ASSERT_TRUE(add_handle("h"));
    }
    CaptureStderr();
    EXPECT_FALSE(add_keyword(""));
    EXPECT_FALSE(add_handle(""));
    // One capture holds both messages, so they must be joined in the order of the two calls.
    EXPECT_EQ(GetCapturedStderr(),
              message(MessageId::too_many_keywords) + message(MessageId::too_many_handles));
}

TEST_F(Criteria, TextsAreCutToTheSlotWidth) {
    struct Case {
        const char* what;
        bool (*add)(std::string_view);
        std::vector<std::string> (*stored)();
        std::string text, expected;
    };
    // These are the longest texts a slot keeps whole; one byte more and the tail is dropped. The
    // 48-byte text is cut after three repeats (36 bytes) and two more characters (4 bytes), which
    // falls between characters.
    const std::string k40(40, 'k');
    const std::string h16(16, 'h');
    // "会議室の予定" repeated: 12 bytes a time, so 48 bytes in all.
    const std::string wide48 = sjis("会議室の予定会議室の予定会議室の予定会議室の予定");
    const Case cases[] = {
        {"keyword of 40 bytes", add_keyword, keywords, k40, k40},
        {"keyword of 41 bytes", add_keyword, keywords, k40 + "X", k40},
        {"Japanese keyword of 48 bytes", add_keyword, keywords, wide48, wide48.substr(0, 40)},
        {"handle of 16 bytes", add_handle, handles, h16, h16},
        {"handle of 17 bytes", add_handle, handles, h16 + "X", h16},
        // "a" and eight two-byte characters: the cut leaves the first byte of "郎".
        {"handle cut inside a character", add_handle, handles, sjis("a山田太郎山田太郎"),
         sjis("a山田太郎山田太") + "\x98"},
    };
    for (const auto& c : cases) {
        clear_search_tables();
        // A cut is not a failure: the adder still returns true.
        EXPECT_TRUE(c.add(c.text)) << c.what;
        // Comparing the whole table with a single entry also shows that the dropped bytes did not
        // spill into a second slot.
        EXPECT_EQ(c.stored(), std::vector<std::string>{c.expected}) << c.what;
    }
}

// An empty text succeeds without taking a slot. If it were stored, it would end the table for
// header_selected and hide the criteria behind it.
TEST_F(Criteria, EmptyTextsAddNothingAndDuplicatesTakeTwoSlots) {
    CaptureStderr();
    EXPECT_TRUE(add_keyword(""));
    EXPECT_TRUE(add_handle(""));
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_TRUE(keywords().empty());
    EXPECT_TRUE(handles().empty());

    EXPECT_TRUE(add_keyword(sjis("会議")));
    EXPECT_TRUE(add_keyword(sjis("会議")));
    EXPECT_TRUE(add_handle("Taro"));
    EXPECT_TRUE(add_handle("Taro"));
    // Both spellings are stored as "ABC01234", so IDs that become equal by folding still take two
    // slots.
    EXPECT_TRUE(add_id("ABC01234"));
    EXPECT_TRUE(add_id("abc01234"));
    EXPECT_EQ(keywords(), (std::vector<std::string>{sjis("会議"), sjis("会議")}));
    EXPECT_EQ(handles(), (std::vector<std::string>{"Taro", "Taro"}));
    EXPECT_EQ(ids(), (std::vector<std::string>{"ABC01234", "ABC01234"}));
}

TEST_F(Criteria, ValidIdsAreFoldedToCapitals) {
    const std::pair<std::string, std::string> cases[] = {
        {"ABC01234", "ABC01234"},
        {"abc01234", "ABC01234"},
        {"aBz09876", "ABZ09876"},
        {"zzz00000", "ZZZ00000"},
    };
    for (const auto& [text, normal] : cases) {
        CaptureStderr();
        const char* id = normalize_id(text);
        EXPECT_EQ(GetCapturedStderr(), "") << text;
        // A null result means a malformed ID, and building a std::string from null is undefined,
        // so the test stops here first.
        ASSERT_NE(id, nullptr) << text;
        EXPECT_EQ(std::string(id), normal) << text;
    }
}

// A valid ID is three ASCII letters and five digits, eight bytes in all. Apart from the wrong
// lengths, the cases are eight bytes long, so the length cannot be what refuses them: "ＡＢＣ01" is
// six bytes of letters and two digits. The punctuation cases sit directly beside the ends of the
// accepted ranges.
TEST_F(Criteria, MalformedIdsAreReported) {
    const std::pair<const char*, std::string> cases[] = {
        {"a digit where a letter belongs", "ab001234"},
        {"seven bytes", "ABC0123"},
        {"nine bytes", "ABC012345"},
        {"trailing space", "ABC01234 "},
        {"leading space", " ABC01234"},
        {"empty", ""},
        {"'@' below 'A'", "AB@01234"},
        {"'[' above 'Z'", "AB[01234"},
        {"'`' below 'a'", "AB`01234"},
        {"'{' above 'z'", "AB{01234"},
        {"'/' below '0'", "ABC0123/"},
        {"':' above '9'", "ABC0123:"},
        {"a letter where a digit belongs", "ABC0123O"},
        // "ﾁ" is the single byte C1: 'A' with the top bit set.
        {"half-width katakana", sjis("ﾁBC01234")},
        // "ＡＢＣ" are the two-byte letters 82 60 82 61 82 62.
        {"full-width letters", sjis("ＡＢＣ01")},
    };
    for (const auto& [what, text] : cases) {
        CaptureStderr();
        EXPECT_EQ(normalize_id(text), nullptr) << what;
        EXPECT_EQ(GetCapturedStderr(), message(MessageId::illegal_id)) << what;

        // add_id skips it and succeeds.
        CaptureStderr();
        EXPECT_TRUE(add_id(text)) << what;
        EXPECT_EQ(GetCapturedStderr(), message(MessageId::illegal_id)) << what;
        // The table stays empty through the whole loop, which is why the cases need no clearing
        // between them.
        EXPECT_TRUE(ids().empty()) << what;
    }
}

// The ID is checked before the table, so a bad one only draws illegal_id.
TEST_F(Criteria, MalformedIdIntoAFullTableIsOnlySkipped) {
    // Thirty copies of one ID fill the table.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(add_id("ABC01234"));
    CaptureStderr();
    // Were the table looked at first, this would return false with too_many_ids. Keywords and
    // handles do use that order, as the empty text refused by a full table shows.
    EXPECT_TRUE(add_id("ABC0123"));
    EXPECT_EQ(GetCapturedStderr(), message(MessageId::illegal_id));
    CaptureStderr();
    EXPECT_FALSE(add_id("xyz00001"));
    EXPECT_EQ(GetCapturedStderr(), message(MessageId::too_many_ids));
    EXPECT_EQ(ids().size(), 30u);
}

// The test of a header against the stored criteria.
// Criteria go straight into the slots, in order; "" leaves a slot empty.
struct Stored {
    // The cases fill these by position, so the order matters: {{}, {"x"}, {}} is one handle and
    // nothing else.
    std::vector<std::string> ids, handles, keywords;
};

// Goes round the adders so that a case can leave an empty slot ahead of a filled one, which the
// adders would not store.
template <typename Table>
void fill(Table& table, const std::vector<std::string>& entries) {
    ASSERT_LE(entries.size(), table.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Strictly less, because the slot must also hold the terminating zero: a 16-byte handle
        // needs a slot of at least 17.
        ASSERT_LT(entries[i].size(), table[i].size());
        // The extra byte copies the terminating zero along with the text.
        std::memcpy(table[i].data(), entries[i].c_str(), entries[i].size() + 1);
    }
}

// One header line, the criteria to put in the tables, and whether the header should then be
// selected.
struct SelectCase {
    const char* what;
    std::string header;
    Stored criteria;
    bool selected;
};

class HeaderSelected : public ::testing::Test {
protected:
    void SetUp() override {
        clear_search_tables();
    }

    static void check(const SelectCase& c) {
        // fill writes only the slots it is given, so entries left by the previous case would
        // otherwise still be compared with this header.
        clear_search_tables();
        fill(search_tables.ids, c.criteria.ids);
        fill(search_tables.handles, c.criteria.handles);
        fill(search_tables.keywords, c.criteria.keywords);
        TestLine line(c.header);
        FilterSettings every_layout;
        // Both of these layouts are switched on so that one check can serve ordinary, home party
        // and dated listing headers.
        every_layout.enable_home_party = true;
        every_layout.enable_dated_listing = true;
        HeaderKind kind = classify_header(line, every_layout);
        // An unrecognised header must stop the case here; otherwise an expected "not selected"
        // could pass without any field having been compared.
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

// Criteria are alternatives: one match in any table selects the header, and empty tables select
// none. An ID must equal the ID field whole, and the same text in the handle or title has no
// effect.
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

// Handles and keywords match as substrings, each within its own field, and a layout lacking that
// field cannot match. 山田太郎 is 8 bytes, so column widens it to 16; a criterion as long as the field
// has only one place where it can fit.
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

// A keyword at each end of the 40-byte title field, and places where only
// its first and last bytes stand.
TEST_F(HeaderSelected, KeywordsAreFoundAnywhereInTheTitleFieldAndNowhereElse) {
    // 45 bytes: the field ends after "ABCD".
    const std::string long_title = room5_header("ABC01234", "Yamada", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI");
    // "a..b" at 0, 16 and 32, with its middle other each time.
    const std::string near_misses =
        room5_header("ABC01234", "Yamada", "a12b------------a22b------------a32b----");
    // Ten digits, 26 small letters and "ABCD" make the 40 bytes of the field, so "BCDE" fails on
    // its last byte alone. In near_misses "a42b" agrees with three places in its first and last
    // bytes, so the middle must be compared too, and "a32b" is found only if the search goes on
    // after two failures. "b-" has no middle at all.
    const SelectCase cases[] = {
        {"the title's first bytes", long_title, {{}, {}, {"0123"}}, true},
        {"the title's last bytes", long_title, {{}, {}, {"zABCD"}}, true},
        {"the title's last byte alone", long_title, {{}, {}, {"D"}}, true},
        {"the whole title field", long_title, {{}, {}, {"0123456789abcdefghijklmnopqrstuvwxyzABCD"}}, true},
        {"a keyword one byte past the field", long_title, {{}, {}, {"BCDE"}}, false},
        {"a keyword only after the field", long_title, {{}, {}, {"GHI"}}, false},
        {"the third of three places with its ends", near_misses, {{}, {}, {"a32b"}}, true},
        {"none of three places with its ends", near_misses, {{}, {}, {"a42b"}}, false},
        {"two bytes, first and last", near_misses, {{}, {}, {"b-"}}, true},
    };
    for (const auto& c : cases) check(c);
}

// The field is compared a word at a time: a keyword of every length at every
// place of the title is found, and not with one byte changed at its first,
// middle or last place; with the title filling its 40-byte field or ending
// the line short of it (the field then takes in the newline), before LF,
// CR LF or no newline, and with bytes after it.
TEST_F(HeaderSelected, KeywordsOfEveryLengthAtEveryPlace) {
    const std::string full = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    const std::string short_title = full.substr(0, 30);
    struct Case {
        std::string title;
        TestLine::End end;
        std::string after;
    };
    const Case cases[] = {
        {full, TestLine::lf, ""},          {full, TestLine::crlf, ""},        {full, TestLine::none, ""},
        {full, TestLine::lf, "EFGHIJ"},    {short_title, TestLine::lf, ""},   {short_title, TestLine::crlf, ""},
        {short_title, TestLine::none, ""},
    };
    auto selected = [](const Case& c, const std::string& keyword) {
        clear_search_tables();
        fill(search_tables.keywords, {keyword});
        TestLine line(room5_header("ABC01234", "Yamada", c.title) + c.after, c.end);
        return header_selected(line, HeaderKind::room5);
    };
    for (const Case& c : cases) {
        const std::string what = c.title.substr(0, 4) + "..., " + std::to_string(c.title.size()) + " bytes, end " +
                                 std::to_string(c.end) + " " + c.after;
        for (std::size_t n = 1; n <= c.title.size(); ++n) {
            for (std::size_t at = 0; at + n <= c.title.size(); ++at) {
                const std::string keyword = c.title.substr(at, n);
                EXPECT_TRUE(selected(c, keyword)) << keyword << " in " << what;
                for (std::size_t changed : {std::size_t{0}, n / 2, n - 1}) {
                    std::string other = keyword;
                    other[changed] = '#';
                    EXPECT_FALSE(selected(c, other)) << other << " in " << what;
                }
            }
        }
        // The newline a short title's field takes in is one of its bytes.
        const bool has_newline = c.title.size() < TITLE_LEN && c.end != TestLine::none;
        EXPECT_EQ(selected(c, c.title.substr(c.title.size() - 3) + "\n"), has_newline) << what;
    }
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
    // A two-byte criterion needs both bytes inside the field. The handle field covers columns 20
    // to 35, so く at 35 and 36 is lost while き at 33 and 34 is found. The title field covers 39 to
    // 78, so 漢 at 78 and 79 is lost as well.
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
