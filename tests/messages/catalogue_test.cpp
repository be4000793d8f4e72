// The catalogue's hand-written bytes against an independent encoding: the
// UTF-8 texts of catalogue.utf8.txt run through iconv's CP932 table. In
// UTF-8 the messages are written as the fixture itself has them.
#include "messages/catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "control/run_settings.h"
#include "support/files.h"
#include "support/messages.h"

namespace {

// The names are the section names of the fixture, in the fixture's order. A new message needs its
// entry here at the same place as its section there, or FixtureNamesEveryMessageAndReasonInIdOrder
// fails; the other tests loop over this table, so a message left out of it would go unchecked by
// them.
const std::pair<MessageId, const char*> all_messages[] = {
    {MessageId::banner, "banner"},
    {MessageId::usage, "usage"},
    {MessageId::illegal_option, "illegal_option"},
    {MessageId::illegal_command_line, "illegal_command_line"},
    {MessageId::input_open_error, "input_open_error"},
    {MessageId::output_open_error, "output_open_error"},
    {MessageId::file_not_found, "file_not_found"},
    {MessageId::too_many_keywords, "too_many_keywords"},
    {MessageId::too_many_handles, "too_many_handles"},
    {MessageId::too_many_ids, "too_many_ids"},
    {MessageId::illegal_id, "illegal_id"},
    {MessageId::output_write_error, "output_write_error"},
    {MessageId::input_read_error, "input_read_error"},
    {MessageId::unconvertible_criterion, "unconvertible_criterion"},
    {MessageId::extra_file_argument, "extra_file_argument"},
    {MessageId::option_after_file_name, "option_after_file_name"},
    {MessageId::too_many_senders, "too_many_senders"},
    {MessageId::out_of_memory, "out_of_memory"},
    {MessageId::hint_utf8_criteria, "hint_utf8_criteria"},
    {MessageId::hint_no_criteria, "hint_no_criteria"},
    {MessageId::hint_ctrl_z, "hint_ctrl_z"},
};

// The reasons' sections follow those of the messages in the fixture, under names that begin with
// "reason_".
const std::pair<FileReason, const char*> all_reasons[] = {
    {FileReason::missing, "reason_missing"},     {FileReason::folder, "reason_folder"},
    {FileReason::denied, "reason_denied"},       {FileReason::dos_text, "reason_dos_text"},
    {FileReason::also_input, "reason_also_input"}, {FileReason::disk_full, "reason_disk_full"},
    {FileReason::unchecked, "reason_unchecked"}, {FileReason::other, "reason_other"},
};

TEST(Catalogue, FixtureNamesEveryMessageAndReasonInIdOrder) {
    std::vector<std::string> names;
    for (const auto& [id, name] : all_messages) names.emplace_back(name);
    for (const auto& [reason, name] : all_reasons) names.emplace_back(name);
    EXPECT_EQ(expected_message_names(), names);
    // A message missing from the fixture and from the table alike would leave the two lists of
    // names equal; the counts catch that.
    EXPECT_EQ(std::size(all_messages), MESSAGE_COUNT);
    EXPECT_EQ(std::size(all_reasons), FILE_REASON_COUNT);
}

TEST(Catalogue, EveryTextInBothLanguages) {
    for (const auto& [id, name] : all_messages) {
        SCOPED_TRACE(name);
        Message expected = expected_message(name);
        // The language is passed in here, so this test depends on no setting. The Japanese text is
        // compared in CP932, the form the catalogue holds.
        EXPECT_EQ(catalogue_text(id, Language::japanese), expected.ja);
        EXPECT_EQ(catalogue_text(id, Language::english), expected.en);
    }
}

// The fixture's own UTF-8 text of a message: from its "== name language"
// line to the next such line.
std::string fixture_utf8(const char* name, const char* language) {
    // Read once and kept for all later calls.
    static const std::string fixture = read_file(KESTORIN_SOURCE_DIR "/tests/messages/catalogue.utf8.txt");
    // The newline in front ties the match to the start of a line, and the one at the end keeps a
    // longer language or name from matching: "\n== usage en\n".
    const std::string head = std::string("\n== ") + name + " " + language + "\n";
    std::size_t start = fixture.find(head);
    if (start == std::string::npos) return {};
    start += head.size();
    // The search starts at the newline that ends the head line itself, so a section without text
    // ends at once instead of running into the next one. The newline before the next head belongs
    // to the text: with start at 9, "hi" and that newline at 11, the length is 11 + 1 - 9 = 3.
    std::size_t next = fixture.find("\n== ", start - 1);
    return fixture.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
}

TEST(Catalogue, EmitsEveryTextInTheChosenEncoding) {
    struct Way {
        Language language;
        TextEncoding encoding;
    };
    for (Way way : {Way{Language::japanese, TextEncoding::cp932}, Way{Language::english, TextEncoding::cp932},
                    Way{Language::japanese, TextEncoding::utf8}, Way{Language::english, TextEncoding::utf8}}) {
        set_message_language(way.language);
        set_message_encoding(way.encoding);
        const char* language = way.language == Language::english ? "en" : "ja";
        for (const auto& [id, name] : all_messages) {
            // In CP932 the expected bytes are the catalogue's own, which EveryTextInBothLanguages
            // holds to the fixture; in UTF-8 they come straight from the fixture, so the
            // conversion is not checked against itself.
            std::string expected = way.encoding == TextEncoding::utf8 ? fixture_utf8(name, language)
                                                                      : std::string(catalogue_text(id, way.language));
            testing::internal::CaptureStderr();
            emit_message(id);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), expected) << name << " " << language;
        }
    }
    // Both settings outlast the test, so they go back to Japanese and CP932 for whatever runs
    // next. A failed EXPECT does not leave the function, so these lines are still reached.
    set_message_language(Language::japanese);
    set_message_encoding(TextEncoding::cp932);
}

TEST(Catalogue, JapaneseBannerEndsItsVersionWithAlpha) {
    std::string_view banner = catalogue_text(MessageId::banner, Language::japanese);
    // 83 BF is the Greek alpha in CP932; the newline after it pins it to the end of the line.
    EXPECT_NE(banner.find(" Ver. 1.00\x83\xBF\n"), std::string_view::npos);
}

// The line after a message about a file names it as given: its bytes on
// POSIX, whatever the encoding of the messages; on Windows, where names are
// held in UTF-8, its characters in the messages' encoding.
TEST(Catalogue, FileReasonLinesNameTheFile) {
#ifdef _WIN32
    const std::string name = "\xE6\x97\xA5\xE8\xA8\x98\xED\x95\x9C/a.log";  // 日記한 in UTF-8
    auto said_as = [](TextEncoding encoding) {
        // The Hangul character has no form in CP932 and comes out as "?". The "L" is no letter of
        // the name but 4C, the second byte of the character 8B 4C.
        return encoding == TextEncoding::utf8 ? std::string("\xE6\x97\xA5\xE8\xA8\x98\xED\x95\x9C/a.log")
                                              : std::string("\x93\xFA\x8BL?/a.log");
    };
#else
    const std::string name = "\x93\xFA\x8BL/a.log";  // Shift-JIS bytes, as a POSIX name may hold
    auto said_as = [&](TextEncoding) { return name; };
#endif
    for (TextEncoding encoding : {TextEncoding::cp932, TextEncoding::utf8}) {
        set_message_encoding(encoding);
        for (Language language : {Language::japanese, Language::english}) {
            set_message_language(language);
            for (const auto& [reason, fixture_name] : all_reasons) {
                SCOPED_TRACE(fixture_name);
                Message m = expected_message(fixture_name);
                // English has a single expected form for both encodings; only the Japanese text
                // differs between them.
                std::string text = language == Language::english ? m.en
                                   : encoding == TextEncoding::utf8 ? m.ja_utf8
                                                                    : m.ja;
                // reason_text gives the text without its newline, and in CP932 even while the
                // messages are set to UTF-8; only the emitted line below follows the encoding.
                EXPECT_EQ(std::string(reason_text(reason, language)) + "\n",
                          language == Language::english ? m.en : m.ja);
                testing::internal::CaptureStderr();
                emit_file_reason(name, reason);
                EXPECT_EQ(testing::internal::GetCapturedStderr(), "  " + said_as(encoding) + ": " + text);
            }
        }
    }
    // A name longer than the line's buffer still comes whole.
    set_message_encoding(TextEncoding::cp932);
    set_message_language(Language::english);
    const std::string long_name(10000, 'n');
    testing::internal::CaptureStderr();
    emit_file_reason(long_name, FileReason::missing);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  " + long_name + ": no such file\n");
    // The encoding is already CP932 from the lines above, so only the language has to be put back.
    set_message_language(Language::japanese);
}

// A text with a name and a count in it has them where its NAME and N stand,
// the name said as on the line after a file message.
TEST(Catalogue, MessagesAboutAFileAndACount) {
#ifdef _WIN32
    const std::string name = "\xE6\x97\xA5\xE8\xA8\x98/a.log";  // 日記 in UTF-8
    const std::string in_cp932 = "\x93\xFA\x8BL/a.log";
#else
    const std::string name = "\x93\xFA\x8BL/a.log";  // Shift-JIS bytes, as a POSIX name may hold
    const std::string in_cp932 = name;
#endif
    Message m = expected_message("hint_ctrl_z");
    for (TextEncoding encoding : {TextEncoding::cp932, TextEncoding::utf8}) {
        set_message_encoding(encoding);
        for (Language language : {Language::japanese, Language::english}) {
            set_message_language(language);
            std::string expected = language == Language::english ? m.en
                                   : encoding == TextEncoding::utf8 ? m.ja_utf8
                                                                    : m.ja;
            // Should the fixture text lose its NAME or N, find returns npos and replace throws
            // std::out_of_range, which fails the test rather than comparing an unfilled text.
            expected.replace(expected.find("NAME"), 4, encoding == TextEncoding::cp932 ? in_cp932 : name);
            // The spaces around N keep the search off an N inside a word, and are put back with
            // the count. The count is 2^64 - 1, the largest a 64-bit unsigned value holds, at 20
            // digits.
            expected.replace(expected.find(" N "), 3, " 18446744073709551615 ");
            testing::internal::CaptureStderr();
            emit_message_about(MessageId::hint_ctrl_z, name, 18446744073709551615ull);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
        }
    }
    set_message_encoding(TextEncoding::cp932);
    set_message_language(Language::japanese);
}

TEST(Catalogue, UsageIsTwentyNineLinesStartingWithAnEmptyOne) {
    for (Language language : {Language::japanese, Language::english}) {
        std::string_view usage = catalogue_text(MessageId::usage, language);
        // Newlines are counted, which equals the number of lines only because the text also ends
        // in one, as checked below. The empty first line is among the 29.
        EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 29);
        EXPECT_TRUE(usage.starts_with("\n"));
        EXPECT_TRUE(usage.ends_with("\n"));
    }
}

}  // namespace
