// Shift-JIS (code page 932) to UTF-8 and back, for a terminal that speaks
// UTF-8 while the logs stay CP932.
//
// The platform's own converter (iconv, or the code-page API of Windows)
// gives the code page's characters; a byte that is no character of one byte
// (80, A0, FD..FF) is U+FFFD on every platform, whatever the converter says.
// Calling it for every byte of a log would be far too slow, so the first use
// asks it once for every code there is (each single byte, each lead and
// trail pair) and keeps the answers in a static table; the logs are then
// converted by lookups in that table.
#pragma once

#include <cstddef>
#include <string_view>

// Whether the platform can convert CP932 at all (iconv can lack its modules).
// Without it every code converts to U+FFFD and no text to CP932, so a caller
// should refuse UTF-8 before it starts.
bool cp932_converter_available();

// A conversion of one stream, piece by piece: a lead byte at the end of a
// piece waits here for the trail byte that begins the next one.
struct Cp932Decoder {
    unsigned char lead = 0;  // 0: none waiting
};

// The room cp932_to_utf8 needs for size bytes: at most 3 bytes for each one,
// 3 for a lead byte left waiting by the piece before, and 1 because each
// character is stored as 4 bytes at once. It also covers the call to
// cp932_to_utf8_finish that may follow.
constexpr std::size_t utf8_room(std::size_t size) { return 3 * size + 4; }

// Converts size bytes of the stream into out, which has room for
// utf8_room(size) bytes, and answers the bytes written. Never stops: a byte
// without a UTF-8 form, or a lead and trail pair without one, becomes one
// U+FFFD; a lead byte whose next byte is no trail byte becomes U+FFFD on its
// own, and that next byte (a newline, say) is converted by itself. CR and LF
// are ASCII and come out unchanged.
// Its bench/run rows: -8 -v and -8 -d -u.
std::size_t cp932_to_utf8(Cp932Decoder& decoder, const char* in, std::size_t size, char* out);

// Ends the stream: a lead byte still waiting becomes U+FFFD. out has room for
// 3 bytes; answers the bytes written.
std::size_t cp932_to_utf8_finish(Cp932Decoder& decoder, char* out);

// A whole text as one stream, begun and ended: out has room for
// utf8_room(text.size()) bytes; answers the bytes written.
std::size_t cp932_text_to_utf8(std::string_view text, char* out);

// Whether the text is well-formed UTF-8 (the test utf8_to_cp932 makes first).
bool well_formed_utf8(std::string_view text);

enum class Utf8ToCp932 {
    ok,
    invalid_utf8,   // the text is not well-formed UTF-8
    unconvertible,  // a character has no CP932 code of its own
};

// Converts the whole of utf8 and stores the first capacity bytes of the
// result in out; written is the number stored. The whole text is checked
// even when less is stored: invalid UTF-8 anywhere is answered first, then a
// character that CP932 has no exact code for (one that would come back as a
// different character, such as a look-alike, is refused too). The JIS forms
// that input methods type for seven CP932 characters (U+301C WAVE DASH for
// 0x8160, and the like) are taken as those characters.
Utf8ToCp932 utf8_to_cp932(std::string_view utf8, char* out, std::size_t capacity, std::size_t& written);

// Converts the whole-character start of utf8 that fits into out (capacity
// bytes, at least 2) for showing it, not matching it: a character CP932 has no
// code for, or a byte that is no UTF-8, becomes "?". used gets the UTF-8
// bytes converted; answers the bytes written.
std::size_t utf8_text_to_cp932(std::string_view utf8, char* out, std::size_t capacity, std::size_t& used);

// What a text's bytes say of it as UTF-8: whether they are well-formed
// throughout (no overlong forms, no surrogates, nothing beyond U+10FFFF), and
// whether a character of three bytes or more stands among them (every kana
// and kanji is one).
struct Utf8Shape {
    bool well_formed = true;
    bool has_wide = false;
};
Utf8Shape utf8_shape(std::string_view text);

// The bytes of text up to the end of its last whole UTF-8 character: a piece
// cut inside a character ends before it instead.
std::size_t utf8_whole_characters(std::string_view text);
