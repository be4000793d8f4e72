#include "control/option_file.h"

#include <algorithm>
#include <array>

#include "control/file_messages.h"
#include "control/option_table.h"
#include "control/run_settings.h"
#include "encoding/convert.h"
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
// option file is turned into UTF-8 first; a UTF-8 file and any POSIX system
// take its bytes as they are.
static bool set_output_name(std::string_view name, TextEncoding encoding) {
    const std::size_t n = host_arguments_are_utf8() && encoding == TextEncoding::cp932
                              ? cp932_text_to_utf8(name, output_name.data())
                              : name.copy(output_name.data(), output_name.size() - 1);
    output_name[n] = '\0';
    set_output_file(output_name.data());
    return true;
}

// One option line: "-" and the option character, then its value after any
// blanks; trailing blanks stay part of the value. at: the file and line.
static bool apply_line(std::string_view text, WrittenAt at) {
    const TextEncoding encoding = marked_text_encoding();
    Option option = option_of(text.size() > 1 ? text[1] : '\n');
    if (apply_switch(option)) return true;
    if (option == Option::utf8) return start_utf8();
    if (option == Option::keyword || option == Option::id || option == Option::handle || option == Option::output) {
        std::string_view value = text.substr(2);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (value.empty()) return false;
        if (option == Option::output) return set_output_name(value, encoding);
        return apply_criterion(option, value, encoding, at);
    }
    emit_message(MessageId::illegal_option);
    return false;
}

// Whether the 1023-byte rule cut the piece just read, the rest of its line
// coming as further pieces: the piece did not take the line's newline (a
// zero byte that ends a line drops the newline with the rest of the line).
static bool cut_by_rule(const LineReader& reader, const Line& line) {
    return !line.newline && reader.start > 0 && reader.buffer[reader.start - 1] != '\n';
}

// The file's lines, each applied in turn. A line longer than the 1023-byte
// rule arrives in pieces; the first alone is read, the rest belong to it
// and are never an option, whatever they begin with. Lines count from 1.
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
    WrittenAt at{name, 1};
    bool rest_of_line = false;
    while (ok && read_line(reader, line)) {
        std::string_view text = line.text;
        const bool cut = cut_by_rule(reader, line);
        // Cut by the rule, not by a zero byte (which drops the rest of the
        // read, a broken character with it): a UTF-8 line ends before a
        // character cut in two, as a Shift-JIS line keeps its bytes whole.
        if (!line.newline && text.size() == LINE_MOST_BYTES && marked_text_encoding() == TextEncoding::utf8) {
            const std::size_t whole = utf8_whole_characters(text);
            reader_give_back(reader, text.size() - whole);
            text = text.substr(0, whole);
        }
        if (!rest_of_line && !text.empty() && text[0] == '-') ok = apply_line(text, at);
        rest_of_line = cut;
        if (!cut) ++at.line;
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
