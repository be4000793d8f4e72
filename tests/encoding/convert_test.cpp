// The table-driven conversion against the platform's converter called
// directly, code by code and on streams cut into pieces, and its rules for
// bytes that have no UTF-8 form.
#include "encoding/convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/cp932_reference.h"
#include "support/each_vectors.h"
#include "support/files.h"
#include "support/sjis.h"
#include "textio/same_bytes.h"

namespace {

// The conversion in each variant of the vector code, which looks at 64
// bytes at a time.
class Cp932ToUtf8 : public InEachVectors {};
KESTORIN_IN_EACH_VECTORS(Cp932ToUtf8);

const std::string FFFD = "\xEF\xBF\xBD";
// Bytes past the room the converter may use, which it must leave alone.
constexpr std::size_t GUARD = 16;

bool is_lead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool is_trail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Converts the pieces as one stream and ends it, checking that no call
// writes beyond the room it was promised to need.
std::string convert(const std::vector<std::string>& pieces) {
    Cp932Decoder decoder;
    std::string out;
    for (const std::string& piece : pieces) {
        std::vector<char> buffer(utf8_room(piece.size()) + GUARD, '\x55');
        std::size_t n = cp932_to_utf8(decoder, piece.data(), piece.size(), buffer.data());
        EXPECT_LE(n, utf8_room(piece.size()));
        for (std::size_t i = utf8_room(piece.size()); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], '\x55') << "written past the room of a " << piece.size() << "-byte piece";
        out.append(buffer.data(), n);
    }
    char end[3];
    out.append(end, cp932_to_utf8_finish(decoder, end));
    return out;
}

std::string convert(const std::string& bytes) { return convert(std::vector<std::string>{bytes}); }

std::vector<std::string> pieces_of(const std::string& bytes, std::size_t size) {
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += size) pieces.push_back(bytes.substr(at, size));
    return pieces;
}

// What one code must become: the platform's UTF-8, or U+FFFD without one or
// for a byte that is no character of one byte.
std::string expected_code(const std::string& code) {
    if (code.size() == 1 && !single_byte_character(static_cast<unsigned char>(code[0]))) return FFFD;
    return reference_utf8(code).value_or(FFFD);
}

// The rules on a whole stream, one code at a time: a lead byte and a trail
// byte are one code, a lead byte before anything else is U+FFFD by itself.
std::string expected_stream(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (is_lead(b) && i + 1 < bytes.size() && is_trail(static_cast<unsigned char>(bytes[i + 1]))) {
            out += expected_code(bytes.substr(i, 2));
            i += 2;
        } else {
            out += is_lead(b) ? FFFD : expected_code(bytes.substr(i, 1));
            i += 1;
        }
    }
    return out;
}

// Every code there is: each byte that is no lead byte, then every lead byte
// with every trail byte.
std::vector<std::string> every_code() {
    std::vector<std::string> codes;
    for (unsigned b = 0; b < 256; ++b)
        if (!is_lead(static_cast<unsigned char>(b))) codes.push_back(std::string(1, static_cast<char>(b)));
    for (unsigned lead = 0; lead < 256; ++lead)
        for (unsigned trail = 0; trail < 256; ++trail)
            if (is_lead(static_cast<unsigned char>(lead)) && is_trail(static_cast<unsigned char>(trail)))
                codes.push_back({static_cast<char>(lead), static_cast<char>(trail)});
    return codes;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (unsigned char b : bytes) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

TEST_P(Cp932ToUtf8, PlatformHasTheConverter) { EXPECT_TRUE(cp932_converter_available()); }

TEST_P(Cp932ToUtf8, EveryCodeAsThePlatformConvertsIt) {
    std::vector<std::string> wrong;
    for (const std::string& code : every_code())
        if (convert(code) != expected_code(code)) wrong.push_back(hex(code));
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " codes differ, the first " << wrong.front();
}

TEST_P(Cp932ToUtf8, EveryCodeInOneStreamCutIntoPieces) {
    std::string stream, expected;
    for (const std::string& code : every_code()) {
        stream += code;
        expected += expected_code(code);
    }
    for (std::size_t size : {stream.size(), std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{63},
                             std::size_t{64}, std::size_t{65}, std::size_t{129}, std::size_t{4096}})
        EXPECT_TRUE(same_bytes(convert(pieces_of(stream, size)), expected)) << "pieces of " << size;
}

TEST_P(Cp932ToUtf8, SampleLogAsThePlatformConvertsIt) {
    std::string log = read_file(KESTORIN_SOURCE_DIR "/examples/sample.log");
    ASSERT_FALSE(log.empty());
    const std::string utf8 = reference_utf8(log).value_or("");
    EXPECT_TRUE(same_bytes(convert(log), utf8));
    EXPECT_TRUE(same_bytes(convert(pieces_of(log, 77)), utf8));
}

TEST_P(Cp932ToUtf8, BytesWithoutAFormBecomeReplacementAndConversionGoesOn) {
    struct Case {
        const char* what;
        std::vector<std::string> pieces;
        std::string utf8;
    };
    const Case cases[] = {
        {"CR LF and LF pass unchanged", {"a\r\nb\n\r\n"}, "a\r\nb\n\r\n"},
        {"a lead byte before LF, which is kept", {"\x82\n"}, FFFD + "\n"},
        {"a lead byte before CR LF", {"\x82\r\n"}, FFFD + "\r\n"},
        {"a lead byte before 7F, no trail byte", {"\x88\x7F"}, FFFD + "\x7F"},
        {"a lead byte before a digit", {sjis("山") + "\x82" "1"}, "山" + FFFD + "1"},
        {"a lead byte at the end of the input", {"A\x82"}, "A" + FFFD},
        {"a pair split between two pieces", {"\x8E", "\x52"}, "山"},
        {"a pair split around an empty piece", {"\x8E", "", "\x52"}, "山"},
        {"a lead byte ending a piece, LF beginning the next", {"\x8E", "\n"}, FFFD + "\n"},
        {"an unmapped pair is one U+FFFD", {"\x85\x40" "a"}, FFFD + "a"},
        {"an unmapped pair split between pieces", {"\x85", "\x40"}, FFFD},
        {"a pair whose trail byte is ASCII", {"\x83\x40" "@"}, "ァ@"},
        {"half-width katakana are single bytes", {"\xB1\xDF"}, "ｱﾟ"},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.pieces), c.utf8) << c.what;
}

// 80, A0 and FD..FF are U+FFFD whatever the platform's converter makes of
// them (Windows: U+0080 for 80), then the newline; after a lead byte, 80 and
// A0 are trail bytes and make a pair with it, FD..FF leave it alone.
TEST_P(Cp932ToUtf8, BytesOfNoCharacterAreReplacementEverywhere) {
    struct Case {
        std::string bytes, utf8;
    };
    const Case cases[] = {
        {"\x80\n", FFFD + "\n"},         {"\xA0\n", FFFD + "\n"},
        {"\xFD\n", FFFD + "\n"},         {"\xFE\r\n", FFFD + "\r\n"},
        {"\xFF", FFFD},                  {"\x82\x80", FFFD},
        {"\x82\xA0", "あ"},               {"\x82\xFD", FFFD + FFFD},
        {"\xB1\x80\xDF", "ｱ" + FFFD + "ﾟ"}, {"\xFC\xFC\xFF", FFFD + FFFD},
    };
    for (const Case& c : cases) EXPECT_EQ(convert(c.bytes), c.utf8) << hex(c.bytes);
}

// Every code's bytes after -8, folded into one number: the same on every
// platform (the Linux and the Windows suites hold this one figure), so no
// platform's converter differs from another's anywhere in the table.
TEST_P(Cp932ToUtf8, EveryCodeTheSameOnEveryPlatform) {
    std::uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a, 64 bits
    for (const std::string& code : every_code())
        for (char b : convert(code) + '|') digest = (digest ^ static_cast<unsigned char>(b)) * 0x100000001b3ull;
    EXPECT_EQ(digest, 0x850574206e5996a0ull) << std::hex << "0x" << digest;
}

TEST_P(Cp932ToUtf8, SplitAtEveryPosition) {
    const std::string text = sjis("会議室：ＭＳＸの話 ｱｲｳ\r\n") + "\x82\n" + sjis("山田 abc\n");
    const std::string whole = convert(text);
    EXPECT_EQ(whole, expected_stream(text));
    for (std::size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(convert({text.substr(0, cut), text.substr(cut)}), whole) << "cut at " << cut;
}

// Streams of bytes chosen to make runs of lead bytes that are also trail
// bytes, stray lead bytes and bytes without a form, long enough to cross
// blocks: whole, byte by byte and in uneven pieces, they follow the rules.
TEST_P(Cp932ToUtf8, MixedStreamsFollowTheRules) {
    const std::string alphabet = std::string("\x81\x82\x88\x9F\xE0\xFC\x40\x7E\x7F\x80\xA0\xB1\xFD\xFF\n\r a", 18) +
                                 std::string(1, '\0');
    std::mt19937 random(2024);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 700, ' ');
        for (char& b : bytes) b = alphabet[random() % alphabet.size()];
        const std::string expected = expected_stream(bytes);
        ASSERT_EQ(convert(bytes), expected) << hex(bytes);
        ASSERT_EQ(convert(pieces_of(bytes, 1)), expected) << hex(bytes);
        std::vector<std::string> uneven;
        for (std::size_t at = 0; at < bytes.size();) {
            std::size_t n = random() % 150;
            uneven.push_back(bytes.substr(at, n));
            at += n;
        }
        ASSERT_EQ(convert(uneven), expected) << hex(bytes);
    }
}

// The most output there can be: a lead byte waiting, then bytes that are no
// trail byte and each take 3 bytes.
TEST_P(Cp932ToUtf8, WorstCaseFitsTheRoom) {
    for (std::size_t n : {0, 1, 64, 65, 200}) {
        Cp932Decoder decoder;
        decoder.lead = 0x81;
        std::string bytes(n, '\xFF');
        std::vector<char> buffer(utf8_room(n) + GUARD, '\x55');
        std::size_t written = cp932_to_utf8(decoder, bytes.data(), n, buffer.data());
        EXPECT_EQ(written, 3 * n + (n > 0 ? 3 : 0));
        for (std::size_t i = utf8_room(n); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x55') << n;
    }
}

TEST(Utf8ToCp932, ConvertsOrTellsWhyNot) {
    struct Case {
        const char* what;
        std::string utf8;
        Utf8ToCp932 answer;
        std::string cp932 = {};
    };
    const Case cases[] = {
        {"kanji", "山田", Utf8ToCp932::ok, "\x8E\x52\x93\x63"},
        {"full-width letters", "ＭＳＸ", Utf8ToCp932::ok, "\x82\x6C\x82\x72\x82\x77"},
        {"katakana", "ゲスト", Utf8ToCp932::ok, "\x83\x51\x83\x58\x83\x67"},
        {"full-width tilde", "～", Utf8ToCp932::ok, "\x81\x60"},
        {"half-width katakana", "ｱ", Utf8ToCp932::ok, "\xB1"},
        {"ASCII", "abc 12", Utf8ToCp932::ok, "abc 12"},
        {"nothing", "", Utf8ToCp932::ok},
        {"a lone continuation byte", "a\x80", Utf8ToCp932::invalid_utf8},
        {"an overlong slash", "\xC0\xAF", Utf8ToCp932::invalid_utf8},
        {"an overlong three-byte form", "\xE0\x80\xAF", Utf8ToCp932::invalid_utf8},
        {"a sequence cut short", "\xE5\xB1", Utf8ToCp932::invalid_utf8},
        {"a sequence cut short at the end", "山\xE7", Utf8ToCp932::invalid_utf8},
        {"a high surrogate", "\xED\xA0\x80", Utf8ToCp932::invalid_utf8},
        {"a low surrogate", "\xED\xBF\xBF", Utf8ToCp932::invalid_utf8},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", Utf8ToCp932::invalid_utf8},
        {"a byte never in UTF-8", "\xFF", Utf8ToCp932::invalid_utf8},
        {"e with acute", "é", Utf8ToCp932::unconvertible},
        {"hangul", "한", Utf8ToCp932::unconvertible},
        {"an emoji", "😀", Utf8ToCp932::unconvertible},
        {"yen sign, which would come back as a backslash", "¥", Utf8ToCp932::unconvertible},
        // The JIS forms that input methods type, taken as the CP932
        // characters the logs hold.
        {"wave dash as the full-width tilde", "\u301C", Utf8ToCp932::ok, "\x81\x60"},
        {"double vertical line as parallel to", "\u2016", Utf8ToCp932::ok, "\x81\x61"},
        {"minus sign as the full-width hyphen-minus", "\u2212", Utf8ToCp932::ok, "\x81\x7C"},
        {"em dash as the horizontal bar", "\u2014", Utf8ToCp932::ok, "\x81\x5C"},
        {"cent, pound and not signs as their full-width forms", "\u00A2\u00A3\u00AC", Utf8ToCp932::ok,
         "\x81\x91\x81\x92\x81\xCA"},
        {"a JIS form among kanji", "山\u301C田", Utf8ToCp932::ok, "\x8E\x52\x81\x60\x93\x63"},
        {"the CP932 forms themselves", "\uFF5E\u2225\uFF0D\u2015\uFFE0\uFFE1\uFFE2", Utf8ToCp932::ok,
         "\x81\x60\x81\x61\x81\x7C\x81\x5C\x81\x91\x81\x92\x81\xCA"},
        {"the replacement character", FFFD, Utf8ToCp932::unconvertible},
        {"unconvertible after good text", "山田é", Utf8ToCp932::unconvertible},
        {"invalid UTF-8 is told first", "é\xC0", Utf8ToCp932::invalid_utf8},
    };
    for (const Case& c : cases) {
        char out[64];
        std::size_t written = 99;
        EXPECT_EQ(utf8_to_cp932(c.utf8, out, sizeof out, written), c.answer) << c.what;
        if (c.answer == Utf8ToCp932::ok) {
            EXPECT_EQ(std::string(out, written), c.cp932) << c.what;
        }
    }
}

// For showing a name: what has no CP932 code becomes "?", and only whole
// characters are taken.
TEST(Utf8ToCp932, TextForShowingMarksWhatItCannotConvert) {
    struct Case {
        std::string utf8;
        std::size_t capacity;
        std::string cp932;
        std::size_t used;
    };
    const Case cases[] = {
        {"日記.log", 20, "\x93\xFA\x8BL.log", 10},
        {"한국.log", 20, "??.log", 10},
        {"a\xFF" "b", 20, "a?b", 3},
        {"日記", 3, "\x93\xFA", 3},
        {"日記", 4, "\x93\xFA\x8BL", 6},
    };
    for (const Case& c : cases) {
        char out[20];
        std::size_t used = 99;
        std::size_t n = utf8_text_to_cp932(c.utf8, out, c.capacity, used);
        EXPECT_EQ(std::string(out, n), c.cp932) << c.utf8;
        EXPECT_EQ(used, c.used) << c.utf8;
    }
}

TEST(Utf8ToCp932, StoresTheFirstBytesButChecksTheWholeText) {
    const std::string name = "\x8E\x52\x93\x63\x91\xBE\x98\x59";  // 山田太郎
    for (std::size_t capacity : {0, 1, 3, 8, 20}) {
        char out[20];
        std::size_t written = 99;
        EXPECT_EQ(utf8_to_cp932("山田太郎", out, capacity, written), Utf8ToCp932::ok);
        EXPECT_EQ(std::string(out, written), name.substr(0, capacity)) << capacity;
    }
    char out[2];
    std::size_t written;
    EXPECT_EQ(utf8_to_cp932("山田é", out, 2, written), Utf8ToCp932::unconvertible);
    EXPECT_EQ(utf8_to_cp932("山田\xC0", out, 2, written), Utf8ToCp932::invalid_utf8);
}

}  // namespace
