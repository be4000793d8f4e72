#include "filter/seen_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SeenMessages : public ::testing::Test {
protected:
    void SetUp() override { seen_clear(); }
    void TearDown() override {
        seen_clear();
        seen_shape = SeenShape{};
    }
};

// Hashes spread over the table as XXH3's are, and the slots they name.
MessageHash spread(std::uint64_t i) { return {i * 0x9E3779B97F4A7C15ull, ~i}; }

TEST_F(SeenMessages, EachHashIsNewOnceAndComparedWhole) {
    EXPECT_EQ(seen_bytes(), 0u) << "no memory before the first identity";
    // Equal low halves, equal high halves, both zero, one zero: each a
    // value of its own. The low half names the slot, so the first two
    // also probe past each other.
    const MessageHash hashes[] = {{5, 1}, {5, 2}, {6, 1}, {0, 0}, {0, 7}, {7, 0}};
    for (const MessageHash& h : hashes) EXPECT_EQ(seen_add(h), Seen::first) << h.low << ' ' << h.high;
    for (const MessageHash& h : hashes) EXPECT_EQ(seen_add(h), Seen::again) << h.low << ' ' << h.high;
    seen_clear();
    EXPECT_EQ(seen_bytes(), 0u);
    for (const MessageHash& h : hashes) EXPECT_EQ(seen_add(h), Seen::first) << "after clearing";
}

TEST_F(SeenMessages, GrowsByDoublingAndKeepsEveryHash) {
    constexpr std::uint64_t n = 100000;
    std::size_t bytes = 0;
    for (std::uint64_t i = 1; i <= n; ++i) {
        ASSERT_EQ(seen_add(spread(i)), Seen::first) << i;
        if (seen_bytes() != bytes) {
            // Doubled when seven eighths full: 16 bytes a slot, so at most
            // 256 bytes for 7 identities once grown.
            EXPECT_TRUE(bytes == 0 || seen_bytes() == 2 * bytes) << i;
            bytes = seen_bytes();
        }
        EXPECT_LE(7 * bytes, 256 * i + 7 * 4096 * 16) << i;
    }
    EXPECT_LE(bytes, 64 * n);
    for (std::uint64_t i = 1; i <= n; ++i) ASSERT_EQ(seen_add(spread(i)), Seen::again) << i;
    EXPECT_EQ(seen_add(spread(n + 1)), Seen::first);
}

TEST_F(SeenMessages, NoRoomLeavesTheSetAsItWas) {
    seen_shape.limit_bytes = 4096 * 16 * 2;  // the first table and one doubling: 7,168 identities
    std::uint64_t held = 0;
    while (seen_add(spread(held + 1)) == Seen::first) ++held;
    EXPECT_EQ(held, 7168u);
    // Still no room, and what it holds it still knows.
    EXPECT_EQ(seen_add(spread(held + 1)), Seen::no_room);
    for (std::uint64_t i = 1; i <= held; ++i) ASSERT_EQ(seen_add(spread(i)), Seen::again) << i;
    seen_clear();
    seen_shape.limit_bytes = 100;  // not even the first table
    EXPECT_EQ(seen_add(spread(1)), Seen::no_room);
}

TEST_F(SeenMessages, IdentityLeavesOutTheRoomsCountOnly) {
    const std::string room3 = "001/023   ABC01234  Taro              Title";
    const std::string room5 = "00012/00345 ABC01234  Taro             Title";
    const std::string party = "012  [96/01/31 12:34]  ABC01234      Title";
    const MessageHash r3 = message_identity(HeaderKind::room3, room3, "body");
    const MessageHash r5 = message_identity(HeaderKind::room5, room5, "body");
    // The count after the first "/" grows from capture to capture.
    EXPECT_EQ(message_identity(HeaderKind::room3, "001/9   ABC01234  Taro              Title", "body"),
              message_identity(HeaderKind::room3, "001/   ABC01234  Taro              Title", "body"));
    EXPECT_EQ(message_identity(HeaderKind::room3, "001/031   ABC01234  Taro              Title", "body"), r3);
    EXPECT_EQ(message_identity(HeaderKind::room5, "00012/00399 ABC01234  Taro             Title", "body"), r5);
    // Everything else counts: the room, the rest of the header, the body
    // line, the layout, and a Home Party's date after its first "/".
    EXPECT_NE(message_identity(HeaderKind::room3, "002/023   ABC01234  Taro              Title", "body"), r3);
    EXPECT_NE(message_identity(HeaderKind::room3, "001/023   ABC01234  Taro              Titlf", "body"), r3);
    EXPECT_NE(message_identity(HeaderKind::room3, room3, "body "), r3);
    EXPECT_NE(message_identity(HeaderKind::room5, room3, "body"), r3);
    EXPECT_NE(message_identity(HeaderKind::home_party, party, "body"),
              message_identity(HeaderKind::home_party, "012  [96/02/31 12:34]  ABC01234      Title", "body"));
    // Where the header ends and the body begins is part of it.
    EXPECT_NE(message_identity(HeaderKind::dated_listing, "ab", "c"),
              message_identity(HeaderKind::dated_listing, "a", "bc"));
}

}  // namespace
