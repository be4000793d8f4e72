#include "control/option_file.h"

#include <algorithm>
#include <array>

#include "control/option_table.h"
#include "control/run_settings.h"
#include "messages/catalogue.h"
#include "textio/host.h"
#include "textio/line_reader.h"

namespace {
std::array<char, 4 * LINE_WINDOW_BYTES> file_buffer;
// The name of an -o line, kept for the run: a line holds no more, even
// once turned from Shift-JIS into UTF-8.
std::array<char, utf8_room(LINE_WINDOW_BYTES) + 1> output_name;
}

// Where the system names files in UTF-8 (Windows), a name in a Shift-JIS
// option file is turned into UTF-8 first; a UTF-8 file (after -8) and any
// POSIX system take its bytes as they are.
static bool set_output_name(std::string_view name) {
    const std::size_t n = host_arguments_are_utf8() && !run_settings.utf8
                              ? cp932_text_to_utf8(name, output_name.data())
                              : name.copy(output_name.data(), output_name.size() - 1);
    output_name[n] = '\0';
    set_output_file(output_name.data());
    return true;
}

// One option line: "-" and the option character, then its value after any
// blanks; trailing blanks stay part of the value.
static bool apply_line(std::string_view text) {
    Option option = option_of(text.size() > 1 ? text[1] : '\n');
    if (apply_switch(option)) return true;
    if (option == Option::utf8) return start_utf8();
    if (option == Option::keyword || option == Option::id || option == Option::handle || option == Option::output) {
        std::string_view value = text.substr(2);
        value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
        if (value.empty()) return false;
        if (option == Option::output) return set_output_name(value);
        return apply_criterion(option, value, run_settings.utf8 ? TextEncoding::utf8 : TextEncoding::cp932);
    }
    emit_message(MessageId::illegal_option);
    return false;
}

bool read_option_file(const char* name) {
    int fd = host_open_input(name);
    if (fd < 0) {
        emit_message(MessageId::file_not_found);
        return false;
    }
    LineReader reader;
    reader_open(reader, fd, file_buffer.data(), file_buffer.size());
    Line line;
    bool ok = true;
    while (ok && read_line(reader, line)) {
        if (!line.text.empty() && line.text[0] == '-') ok = apply_line(line.text);
    }
    if (ok && reader.failed) {
        emit_message(MessageId::file_not_found);
        ok = false;
    }
    host_close(fd);
    return ok;
}
