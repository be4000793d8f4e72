#include "filter/seen_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

namespace {

class SeenMessages : public ::testing::Test {
protected:
    void SetUp() override { seen_clear(); }
    void TearDown() override {
        seen_clear();
        seen_shape = SeenShape{};
    }
};

// Hashes spread as XXH3's are: over the tables (the high half's top bits)
// and over the slots of each (the low half's).
MessageHash spread(std::uint64_t i) { return {i * 0x9E3779B97F4A7C15ull, (i ^ 0x5555) * 0xC2B2AE3D27D4EB4Full}; }
// Hashes of the first table alone, spread over its slots.
MessageHash first_table(std::uint64_t i) { return {i * 0x9E3779B97F4A7C15ull, i}; }

// The first table's bytes, beside the directory of its half.
std::size_t table_bytes() { return seen_bytes() - SEEN_FIXED_BYTES / SEEN_HALVES; }

TEST_F(SeenMessages, EachHashIsNewOnceAndComparedWhole) {
    seen_prefetch({1, 1});  // before the set has any memory
    EXPECT_EQ(seen_bytes(), 0u) << "no memory before the first identity";
    // Each a value of its own: equal low halves, equal high halves, both
    // zero, one zero, and halves that differ only in their top bits (which
    // name the table and the slot) or only in their low bits (same table,
    // same slot: they probe past each other).
    constexpr std::uint64_t top = 1ull << 63;
    const MessageHash hashes[] = {{5, 1},       {5, 2},       {6, 1},   {0, 0}, {0, 7}, {7, 0},
                                  {5, 1 | top}, {5 | top, 1}, {5, top}, {top, 1}};
    for (const MessageHash& h : hashes) EXPECT_EQ(seen_add(h), Seen::first) << h.low << ' ' << h.high;
    for (const MessageHash& h : hashes) EXPECT_EQ(seen_add(h), Seen::again) << h.low << ' ' << h.high;
    seen_clear();
    EXPECT_EQ(seen_bytes(), 0u);
    for (const MessageHash& h : hashes) EXPECT_EQ(seen_add(h), Seen::first) << "after clearing";
}

// One table through every growth, small and made of blocks: exact answers
// at each, and between half and three quarters full after the first
// identity, so at most 32 bytes an identity.
TEST_F(SeenMessages, ATableGrowsByHalfAndKeepsEveryHash) {
    constexpr std::uint64_t n = 20000;
    std::size_t bytes = 0, growths = 0;
    for (std::uint64_t i = 1; i <= n; ++i) {
        ASSERT_EQ(seen_add(first_table(i)), Seen::first) << i;
        const std::size_t now = table_bytes();
        if (now != bytes) {
            ++growths;
            ASSERT_GT(now, bytes) << i;
            bytes = now;
            for (std::uint64_t j = 1; j <= i; ++j) ASSERT_EQ(seen_add(first_table(j)), Seen::again) << i << ' ' << j;
            ASSERT_EQ(seen_add(first_table(n + 1)), Seen::first) << i;
            seen_clear();
            for (std::uint64_t j = 1; j <= i; ++j) ASSERT_EQ(seen_add(first_table(j)), Seen::first);
            ASSERT_EQ(table_bytes(), now) << "the same growths again";
        }
        ASSERT_LE(bytes, 32 * i) << i;
        ASSERT_GE(3 * bytes, 4 * 16 * i) << i << ": more than three quarters full";
    }
    EXPECT_GE(growths, 20u);
}

TEST_F(SeenMessages, TheSetTakesAtMost32BytesAnIdentity) {
    constexpr std::uint64_t n = 200000;
    for (std::uint64_t i = 1; i <= n; ++i) {
        ASSERT_EQ(seen_add(spread(i)), Seen::first) << i;
        ASSERT_LE(seen_bytes(), 32 * i + SEEN_FIXED_BYTES) << i;
    }
    for (std::uint64_t i = 1; i <= n; ++i) ASSERT_EQ(seen_add(spread(i)), Seen::again) << i;
    EXPECT_EQ(seen_add(spread(n + 1)), Seen::first);
}

// Every byte counts against the limit, which each half has half of: the
// directory, each table, and while a table grows its old slots beside the
// new ones.
TEST_F(SeenMessages, NoRoomLeavesTheSetAsItWas) {
    seen_shape.limit_bytes = SEEN_FIXED_BYTES - 1;
    EXPECT_EQ(seen_add(spread(1)), Seen::no_room);
    EXPECT_EQ(seen_bytes(), 0u);
    // A table of 34 slots (25 identities) may grow to 52 (39), not to 80.
    seen_shape.limit_bytes = SEEN_HALVES * (SEEN_FIXED_BYTES / SEEN_HALVES + 16 * (34 + 52));
    std::uint64_t held = 0;
    while (seen_add(first_table(held + 1)) == Seen::first) ++held;
    EXPECT_EQ(held, 39u);
    EXPECT_EQ(table_bytes(), 16u * 52);
    // Still no room there, and what it holds it still knows; a table of the
    // other half, its directory taken first, grows on its own.
    EXPECT_EQ(seen_add(first_table(held + 1)), Seen::no_room);
    for (std::uint64_t i = 1; i <= held; ++i) ASSERT_EQ(seen_add(first_table(i)), Seen::again) << i;
    EXPECT_EQ(seen_add({1, ~0ull}), Seen::first);
}

// The halves share nothing: a thread a half, at once, each with exact
// answers (and, under the thread sanitizer, no race between them).
TEST_F(SeenMessages, TwoThreadsAskTheHalvesAtOnce) {
    constexpr std::uint64_t n = 100000;
    auto in_half = [](std::uint64_t i, std::uint64_t half) {
        MessageHash h = spread(i);
        h.high = (h.high >> 1) | half << 63;
        return h;
    };
    std::array<bool, SEEN_HALVES> exact{};
    auto ask = [&](std::uint64_t half) {
        bool ok = true;
        for (std::uint64_t i = 1; i <= n; ++i) ok = ok && seen_add(in_half(i, half)) == Seen::first;
        for (std::uint64_t i = 1; i <= n; ++i) ok = ok && seen_add(in_half(i, half)) == Seen::again;
        exact[half] = ok;
    };
    std::thread other(ask, 1);
    ask(0);
    other.join();
    EXPECT_TRUE(exact[0]);
    EXPECT_TRUE(exact[1]);
    EXPECT_LE(seen_bytes(), 32 * 2 * n + SEEN_FIXED_BYTES);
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
