#include "encoding/convert.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "encoding/convert_platform.h"
#include "vectors/vector_choice.h"
#include "vectors/vectors.h"

namespace {
// The byte ranges of the code page's structure, not of its characters.
// Lead bytes are 81..9F and E0..FC, trail bytes 40..7E and 80..FC; each is
// written as one range test, which vectorizes well: the leads are one range
// once bit 5 is flipped, A1..DC.
constexpr unsigned char LEAD_FLIP = 0x20, LEAD_LO = 0xA1, LEAD_SPAN = 0x3B, TRAIL_LO = 0x40, TRAIL_SPAN = 0xBC;
constexpr bool is_lead(unsigned char b) { return in_range(b ^ LEAD_FLIP, LEAD_LO, LEAD_SPAN); }
constexpr bool is_trail(unsigned char b) { return in_range(b, TRAIL_LO, TRAIL_SPAN) && b != 0x7F; }

constexpr bool byte_classes_as_stated() {
    for (unsigned b = 0; b < 256; ++b) {
        auto c = static_cast<unsigned char>(b);
        if (is_lead(c) != ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) return false;
        if (is_trail(c) != ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC))) return false;
    }
    return true;
}
static_assert(byte_classes_as_stated());

// The code page's characters of one byte: ASCII and the half-width katakana
// A1..DF. 80, A0 and FD..FF are none, whatever a platform's converter makes
// of them (Windows gives 80 as U+0080, and private-use characters for A0 and
// FD..FF), so that a log converts to the same bytes everywhere.
constexpr bool is_single_character(unsigned char b) { return b < 0x80 || (b >= 0xA1 && b <= 0xDF); }

// The UTF-8 form of one code as 4 bytes in memory order: up to 3 bytes of
// UTF-8, then their count. It is stored whole, so writing a character is one
// 4-byte store whatever its size.
using Form = std::uint32_t;

constexpr Form make_form(const char* utf8, std::size_t size) {
    unsigned char bytes[4] = {0, 0, 0, static_cast<unsigned char>(size)};
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(utf8[i]);
    return std::bit_cast<Form>(bytes);
}

constexpr unsigned form_size(Form form) {
    return std::endian::native == std::endian::little ? form >> 24 : form & 0xFF;
}

constexpr Form REPLACEMENT = make_form("\xEF\xBF\xBD", 3);  // U+FFFD

enum class Tables { unbuilt, built, no_converter };
Tables tables = Tables::unbuilt;

// The form of a character found by its first two bytes, read as one 16-bit
// number, so that a lookup needs no test of what the first byte is. A lead
// byte's row holds its pairs, or U+FFFD for the lead byte alone where the
// second byte is no trail byte (that byte is then converted by itself); the
// row of any other byte holds that byte's form whatever follows it.
std::array<Form, 256 * 256> forms;
// Whether the converter maps every byte below 0x80 to itself, which lets
// ASCII be copied without lookups.
bool ascii_unchanged = false;

std::size_t index_of(unsigned char first, unsigned char second) {
    const unsigned char both[2] = {first, second};
    std::uint16_t index;
    std::memcpy(&index, both, sizeof index);
    return index;
}

inline Form form_at(const unsigned char* character) {
    std::uint16_t index;
    std::memcpy(&index, character, sizeof index);
    return forms[index];
}

Form form_of(const char* code, std::size_t size) {
    char utf8[8];
    std::size_t n = platform_code_to_utf8(code, size, utf8, sizeof utf8);
    // CP932 holds only characters of the Basic Multilingual Plane, which take
    // 1 to 3 bytes; anything longer is no answer a table entry can hold.
    return n == 0 || n > 3 ? REPLACEMENT : make_form(utf8, n);
}

void build_tables() {
    bool open = platform_converter_open();
    tables = open ? Tables::built : Tables::no_converter;
    for (unsigned b = 0; b < 256; ++b) {
        const auto first = static_cast<unsigned char>(b);
        const char single[1] = {static_cast<char>(b)};
        const Form alone = open && is_single_character(first) ? form_of(single, 1) : REPLACEMENT;
        for (unsigned next = 0; next < 256; ++next) {
            const auto second = static_cast<unsigned char>(next);
            const char pair[2] = {static_cast<char>(b), static_cast<char>(next)};
            const bool is_pair = open && is_lead(first) && is_trail(second);
            forms[index_of(first, second)] = is_pair ? form_of(pair, 2) : alone;
        }
    }
    ascii_unchanged = open;
    for (unsigned b = 0; b < 0x80; ++b) {
        const char itself = static_cast<char>(b);
        if (forms[index_of(static_cast<unsigned char>(b), 0)] != make_form(&itself, 1)) ascii_unchanged = false;
    }
}

inline void ensure_tables() {
    if (tables == Tables::unbuilt) build_tables();
}

inline char* put(char* out, Form form) {
    std::memcpy(out, &form, sizeof form);
    return out + form_size(form);
}

// The bytes are looked at 64 at a time, one bit for each.
constexpr std::size_t BLOCK = 64;
constexpr std::uint64_t EVEN_BITS = 0x5555555555555555ull;
constexpr std::uint64_t ODD_BITS = ~EVEN_BITS;

// What a block's 64 bytes are, one bit for each: lead bytes followed by a
// trail byte (the ones that begin a pair if they begin a character; the
// block is followed by at least one more byte), and bytes above ASCII.
struct BlockBits {
    std::uint64_t pairs, high;
};

std::uint64_t word_at(const unsigned char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Eight flag bytes (0 or 1) as eight bits, the first byte's lowest.
std::uint64_t flag_bits(const unsigned char* flags) {
    return (word_at(flags) * 0x0102040810204080ull) >> 56;
}

// Written as plain loops over bytes, which the compiler turns into vector
// instructions where it can. Inlined in both places it is called from: a
// call a block costs more than the block's work.
[[gnu::always_inline]] inline BlockBits block_bits_plain(const unsigned char* block) {
    unsigned char pairs[BLOCK], highs[BLOCK];
    // & rather than &&: no branch, or the loop is not vectorized.
    for (std::size_t i = 0; i < BLOCK; ++i) {
        pairs[i] = static_cast<unsigned char>(is_lead(block[i])) & static_cast<unsigned char>(is_trail(block[i + 1]));
        highs[i] = static_cast<unsigned char>(block[i] >> 7);
    }
    BlockBits bits{0, 0};
    for (std::size_t i = 0; i < BLOCK; i += 8) {
        bits.pairs |= flag_bits(pairs + i) << i;
        bits.high |= flag_bits(highs + i) << i;
    }
    return bits;
}

#if defined(KESTORIN_LANES)
// 16 bytes at a time, each class one range test.
[[gnu::always_inline]] inline BlockBits block_bits_lanes(const unsigned char* block) {
    Lanes leads[4], trails[4], bytes[4];
    for (int k = 0; k < 4; ++k) {
        bytes[k] = Lanes::load(block + 16 * k);
        leads[k] = (bytes[k] ^ Lanes::splat(LEAD_FLIP)).in(LEAD_LO, LEAD_SPAN);
        const Lanes not_7f = bytes[k].eq(0x7F) ^ Lanes::splat(0xFF);
        trails[k] = bytes[k].in(TRAIL_LO, TRAIL_SPAN) & not_7f;
    }
    const std::uint64_t lead = Lanes::bits(leads[0], leads[1], leads[2], leads[3]);
    const std::uint64_t trail = Lanes::bits(trails[0], trails[1], trails[2], trails[3]);
    std::uint64_t high = 0;
    for (int k = 0; k < 4; ++k) high |= static_cast<std::uint64_t>(bytes[k].high_bits()) << (16 * k);
    const std::uint64_t next_trail = is_trail(block[BLOCK]) ? 1 : 0;
    return {lead & (trail >> 1 | next_trail << 63), high};
}
#endif

// The bytes of a block that begin a character, from its pair bytes and
// whether its first byte is the trail byte of a pair begun before it
// (carry, 0 or 1, updated for the next block).
//
// In a run of pair bytes the first begins a pair, the second is its trail
// byte, the third begins a pair again, and so on, and the byte after the run
// is a trail byte when the run is odd in length: the trail bytes are the
// run's odd bytes counted from its first, so they lie at odd positions for a
// run that begins at an even one, and at even positions otherwise.
std::uint64_t character_starts(std::uint64_t pairs, std::uint64_t& carry) {
    pairs &= ~carry;  // a trail byte begins no pair
    std::uint64_t run_firsts = pairs & ~(pairs << 1);
    // Adding its first bit to a run clears the run, so these are the runs
    // that begin at even positions.
    std::uint64_t even_runs = pairs & ~(pairs + (run_firsts & EVEN_BITS));
    std::uint64_t odd_runs = pairs & ~even_runs;
    std::uint64_t trails = (even_runs << 1 & ODD_BITS) | (odd_runs << 1 & EVEN_BITS) | carry;
    carry = odd_runs >> 63;
    return ~trails;
}
}  // namespace

bool cp932_converter_available() {
    ensure_tables();
    return tables == Tables::built;
}

// The conversion of one piece, with the block's bits from BlockBitsOf.
// Its bench/run rows: -8 -v and -8 -d -u.
template <BlockBits (*BlockBitsOf)(const unsigned char*)>
static std::size_t convert_piece(Cp932Decoder& decoder, const char* in_bytes, std::size_t size, char* out_bytes) {
    auto in = reinterpret_cast<const unsigned char*>(in_bytes);
    const unsigned char* const end = in + size;
    char* out = out_bytes;
    if (decoder.lead != 0 && in != end) {
        const unsigned char pair[2] = {decoder.lead, *in};
        out = put(out, form_at(pair));
        if (is_trail(*in)) ++in;
        decoder.lead = 0;
    }
    // Kept local: a store through out may alias any global, which would then
    // be read again after every character.
    const bool copy_ascii = ascii_unchanged;
    std::uint64_t carry = 0;
    while (static_cast<std::size_t>(end - in) > BLOCK) {
        BlockBits bits = BlockBitsOf(in);
        if (carry == 0 && copy_ascii && bits.high == 0) {
            std::memcpy(out, in, BLOCK);
            out += BLOCK;
        } else {
            // Two characters a step: with one, clang's code makes each bit
            // search wait for the character before it.
            std::uint64_t starts = character_starts(bits.pairs, carry);
            while (starts != 0) {
                out = put(out, form_at(in + lowest_bit(starts)));
                starts &= starts - 1;
                if (starts == 0) break;
                out = put(out, form_at(in + lowest_bit(starts)));
                starts &= starts - 1;
            }
        }
        in += BLOCK;
    }
    in += carry;
    // The last bytes, a block or less, go the same way from a copy padded
    // with zeros, which no lead byte pairs with. A lead byte that ends the
    // piece then waits for the next piece.
    const auto rest = static_cast<std::size_t>(end - in);
    if (rest == 0) return static_cast<std::size_t>(out - out_bytes);
    const auto padded = padded_tail<BLOCK + 1>(reinterpret_cast<const char*>(in), rest);
    const auto* tail = reinterpret_cast<const unsigned char*>(padded.bytes.data());
    BlockBits bits = BlockBitsOf(tail);
    if (copy_ascii && bits.high == 0) {
        std::memcpy(out, tail, rest);
        return static_cast<std::size_t>(out + rest - out_bytes);
    }
    std::uint64_t no_carry = 0;
    std::uint64_t starts = character_starts(bits.pairs, no_carry) & (~0ull >> (BLOCK - rest));
    const std::uint64_t last = 1ull << (rest - 1);
    if ((starts & last) != 0 && is_lead(tail[rest - 1])) {
        decoder.lead = tail[rest - 1];
        starts &= ~last;
    }
    for (; starts != 0; starts &= starts - 1) out = put(out, form_at(tail + lowest_bit(starts)));
    return static_cast<std::size_t>(out - out_bytes);
}

std::size_t cp932_to_utf8(Cp932Decoder& decoder, const char* in, std::size_t size, char* out) {
    ensure_tables();
#if defined(KESTORIN_LANES)
    if (site_uses_vectors(VectorSite::convert)) return convert_piece<block_bits_lanes>(decoder, in, size, out);
#endif
    return convert_piece<block_bits_plain>(decoder, in, size, out);
}

std::size_t cp932_to_utf8_finish(Cp932Decoder& decoder, char* out) {
    if (decoder.lead == 0) return 0;
    decoder.lead = 0;
    std::memcpy(out, &REPLACEMENT, 3);
    return 3;
}

std::size_t cp932_text_to_utf8(std::string_view text, char* out) {
    Cp932Decoder decoder;
    std::size_t n = cp932_to_utf8(decoder, text.data(), text.size(), out);
    return n + cp932_to_utf8_finish(decoder, out + n);
}

// The size of the well-formed UTF-8 character at the start of s (1 to 4),
// or 0: no overlong forms, no surrogates, nothing beyond U+10FFFF.
static std::size_t utf8_char_size(std::string_view s) {
    auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    auto continues = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    unsigned b = byte(0);
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return continues(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        unsigned low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
        return continues(1, low, high) && continues(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        unsigned low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
        return continues(1, low, high) && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

Utf8Shape utf8_shape(std::string_view text) {
    Utf8Shape shape;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = utf8_char_size(text.substr(at));
        if (n == 0) return Utf8Shape{false, shape.has_wide};
        shape.has_wide = shape.has_wide || n >= 3;
        at += n;
    }
    return shape;
}

std::size_t utf8_whole_characters(std::string_view text) {
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.size();
    const auto b = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return lead - 1 + length > text.size() ? lead - 1 : text.size();
}

// Whether the table turns the CP932 code back into exactly this character;
// U+FFFD there stands for a code without one.
static bool comes_back(const char* code, std::size_t code_size, std::string_view character) {
    if (character.size() > 3) return false;
    auto first = static_cast<unsigned char>(code[0]);
    auto second = static_cast<unsigned char>(code_size == 2 ? code[1] : 0);
    Form form = REPLACEMENT;
    if (code_size == 1 && !is_lead(first)) form = forms[index_of(first, 0)];
    if (code_size == 2 && is_lead(first) && is_trail(second)) form = forms[index_of(first, second)];
    return form != REPLACEMENT && form == make_form(character.data(), character.size());
}

// Input methods on Linux and macOS, and text converted from EUC-JP or
// ISO-2022-JP, give these characters in their JIS forms, which CP932 holds
// under other code points: taken as the CP932 characters they stand for, so
// that they select what the logs hold.
struct JisForm {
    std::string_view utf8;
    char code[2];
};
constexpr JisForm JIS_FORMS[] = {
    {"\u301C", {'\x81', '\x60'}},  // WAVE DASH, CP932's FULLWIDTH TILDE
    {"\u2016", {'\x81', '\x61'}},  // DOUBLE VERTICAL LINE, CP932's PARALLEL TO
    {"\u2212", {'\x81', '\x7C'}},  // MINUS SIGN, CP932's FULLWIDTH HYPHEN-MINUS
    {"\u2014", {'\x81', '\x5C'}},  // EM DASH, CP932's HORIZONTAL BAR
    {"\u00A2", {'\x81', '\x91'}},  // CENT SIGN, CP932's FULLWIDTH CENT SIGN
    {"\u00A3", {'\x81', '\x92'}},  // POUND SIGN, CP932's FULLWIDTH POUND SIGN
    {"\u00AC", {'\x81', '\xCA'}},  // NOT SIGN, CP932's FULLWIDTH NOT SIGN
};

// The CP932 code of one well-formed UTF-8 character, written into code (2
// bytes of room): its size, or 0 when CP932 has no exact code for it.
static std::size_t char_to_cp932(std::string_view character, char* code) {
    for (const JisForm& form : JIS_FORMS) {
        if (character == form.utf8) {
            code[0] = form.code[0];
            code[1] = form.code[1];
            return 2;
        }
    }
    char answer[4];
    std::size_t size = platform_char_to_cp932(character.data(), character.size(), answer, sizeof answer);
    if (size == 0 || size > 2 || !comes_back(answer, size, character)) return 0;
    code[0] = answer[0];
    code[1] = answer[1];
    return size;
}

bool well_formed_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = utf8_char_size(text.substr(at));
        if (n == 0) return false;
        at += n;
    }
    return true;
}

Utf8ToCp932 utf8_to_cp932(std::string_view utf8, char* out, std::size_t capacity, std::size_t& written) {
    ensure_tables();
    written = 0;
    if (!well_formed_utf8(utf8)) return Utf8ToCp932::invalid_utf8;
    for (std::size_t at = 0; at < utf8.size();) {
        std::string_view character = utf8.substr(at, utf8_char_size(utf8.substr(at)));
        char code[2];
        std::size_t code_size = char_to_cp932(character, code);
        if (code_size == 0) return Utf8ToCp932::unconvertible;
        for (std::size_t i = 0; i < code_size && written < capacity; ++i) out[written++] = code[i];
        at += character.size();
    }
    return Utf8ToCp932::ok;
}

std::size_t utf8_text_to_cp932(std::string_view utf8, char* out, std::size_t capacity, std::size_t& used) {
    ensure_tables();
    std::size_t written = 0;
    used = 0;
    while (used < utf8.size() && capacity - written >= 2) {
        std::size_t n = utf8_char_size(utf8.substr(used));
        char code[2] = {'?', 0};
        std::size_t code_size = n == 0 ? 1 : char_to_cp932(utf8.substr(used, n), code);
        if (code_size == 0) {
            code[0] = '?';
            code_size = 1;
        }
        for (std::size_t i = 0; i < code_size; ++i) out[written++] = code[i];
        used += n == 0 ? 1 : n;
    }
    return written;
}
