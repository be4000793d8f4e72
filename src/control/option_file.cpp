#include "control/option_file.h"

#include <algorithm>
#include <array>

#include "control/file_messages.h"
#include "control/option_table.h"
#include "control/run_settings.h"
#include "textio/line_reader.h"
#include "textio/marked_text.h"

namespace {
std::array<char, 4 * LINE_WINDOW_BYTES> file_buffer;
// The reader asks for all the room a line window leaves.
static_assert(file_buffer.size() - LINE_WINDOW_BYTES >= MARKED_TEXT_LEAST_READ);
// The name of an -o line, kept for the run: a line holds no more, even
// once turned from Shift-JIS into UTF-8.
std::array<char, utf8_room(LINE_WINDOW_BYTES) + 1> output_name;
}  // namespace

// Where the system names files in UTF-8 (Windows), a name in a Shift-JIS
// option file is turned into UTF-8 first; a UTF-8 file (after -8, or marked)
// and any POSIX system take its bytes as they are.
static bool set_output_name(std::string_view name, TextEncoding encoding) {
    const std::size_t n = host_arguments_are_utf8() && encoding == TextEncoding::cp932
                              ? cp932_text_to_utf8(name, output_name.data())
                              : name.copy(output_name.data(), output_name.size() - 1);
    output_name[n] = '\0';
    set_output_file(output_name.data());
    return true;
}

// A marked file is UTF-8 (or UTF-16, read as UTF-8) whatever -8 says; an
// unmarked one is UTF-8 from -8 on, which may stand in it.
static TextEncoding line_encoding() {
    return marked_text() != MarkedText::none || run_settings.utf8 ? TextEncoding::utf8 : TextEncoding::cp932;
}

// The bytes of text up to the end of its last whole UTF-8 character: a line
// the 1023-byte rule cut inside one is cut before it instead, as a Shift-JIS
// line keeps its bytes whole.
static std::size_t whole_characters(std::string_view text) {
    std::size_t lead = text.size();
    while (lead > 0 && text.size() - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead == 0) return text.size();
    const auto b = static_cast<unsigned char>(text[lead - 1]);
    const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    return lead - 1 + length > text.size() ? lead - 1 : text.size();
}

// One option line: "-" and the option character, then its value after any
// blanks; trailing blanks stay part of the value.
static bool apply_line(std::string_view text) {
    const TextEncoding encoding = line_encoding();
    Option option = option_of(text.size() > 1 ? text[1] : '\n');
    if (apply_switch(option)) return true;
    if (option == Option::utf8) return start_utf8();
    if (option == Option::keyword || option == Option::id || option == Option::handle || option == Option::output) {
        std::string_view value = text.substr(2);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (value.empty()) return false;
        if (option == Option::output) return set_output_name(value, encoding);
        return apply_criterion(option, value, encoding);
    }
    emit_message(MessageId::illegal_option);
    return false;
}

bool read_option_file(const char* name) {
    HostError why;
    int fd = host_open_input(name, why);
    if (fd < 0) {
        say_file_failure(MessageId::file_not_found, name, reason_of(why));
        return false;
    }
    bool ok = marked_text_open(fd, why);
    LineReader reader;
    reader_open(reader, fd, file_buffer.data(), file_buffer.size());
    reader.read = marked_text_read;
    Line line;
    while (ok && read_line(reader, line)) {
        std::string_view text = line.text;
        // Cut by the rule, not by a zero byte (which drops the rest of the
        // read, a broken character with it).
        if (!line.newline && text.size() == LINE_MOST_BYTES && line_encoding() == TextEncoding::utf8) {
            const std::size_t whole = whole_characters(text);
            reader_give_back(reader, text.size() - whole);
            text = text.substr(0, whole);
        }
        if (!text.empty() && text[0] == '-') ok = apply_line(text);
    }
    if (!ok && why != HostError::none) {
        say_file_failure(MessageId::file_not_found, name, reason_of(why));
    } else if (ok && reader.failed) {
        say_file_failure(MessageId::file_not_found, name, reason_of(reader.error));
        ok = false;
    }
    host_close(fd);
    return ok;
}
