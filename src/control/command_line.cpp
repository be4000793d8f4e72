#include "control/command_line.h"

#include <string_view>

#include "control/file_messages.h"
#include "control/option_file.h"
#include "control/option_table.h"
#include "control/run_settings.h"
#include "control/status_report.h"
#include "messages/catalogue.h"
#include "encoding/convert.h"
#include "host/host.h"

// An option is two bytes of Shift-JIS: where the command line arrives in
// UTF-8, an argument is measured in the bytes it would be there, so that
// "-" and a one-byte katakana is an unknown option everywhere, and "-" and a
// character Shift-JIS has not is none.
static std::size_t option_length(std::string_view text) {
    if (!host_arguments_are_utf8()) return text.size();
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return text.size();
    char cp932[3];
    std::size_t n = 0;
    return utf8_to_cp932(text, cp932, sizeof cp932, n) == Utf8ToCp932::ok ? n : sizeof cp932;
}

// "/?", where the system's users ask any program for its help so.
static bool is_dos_help(std::string_view text) { return host_takes_dos_switches() && text == "/?"; }

// A file argument that is a switch as DOS had them ("/w", "/?"): reaching
// the root of the drive with a file of one character is far less likely than
// a switch typed from habit, and such a file is still reached as .\w.
static bool is_dos_switch(std::string_view text) {
    if (!host_takes_dos_switches() || text.size() < 2 || text[0] != '/') return false;
    std::size_t characters = 0;
    for (char c : text.substr(1)) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters == 1;
}

// Whether -o stands anywhere as an option (not as the value of one), so
// that messages about files before it, an option file's, name them too.
static bool output_option_given(int argc, char** argv) {
    for (int arg = 1; arg < argc; ++arg) {
        std::string_view text = argv[arg];
        if (text.size() != 2 || text[0] != '-') continue;
        const Option option = option_of(text[1]);
        if (option == Option::output) return true;
        if (takes_value(option)) ++arg;
    }
    return false;
}

// Well-formed UTF-8 with a character beyond ASCII: what a UTF-8 terminal
// types for Japanese, which as Shift-JIS bytes is seldom meant.
static bool looks_like_utf8(std::string_view text) {
    bool beyond_ascii = false;
    for (char c : text) beyond_ascii = beyond_ascii || static_cast<unsigned char>(c) >= 0x80;
    return beyond_ascii && well_formed_utf8(text);
}

ExitStatus parse_command_line(int argc, char** argv, FileNames& files) {
    run_settings.output_on_command_line = output_option_given(argc, argv);
    int arg = 1;
    for (; arg < argc && (argv[arg][0] == '-' || is_dos_help(argv[arg])); ++arg) {
        // After -o a lone "-" is the first InFILE: standard input.
        if (run_settings.output_option && host_names_standard_stream(argv[arg])) break;
        std::string_view text = argv[arg];
        if (option_length(text) > 2) {
            emit_message(MessageId::illegal_option);
            return ExitStatus::illegal_command_line;
        }
        // A lone "-" has no option character and counts as an unknown one.
        Option option = is_dos_help(text) ? Option::help : text.size() >= 2 ? option_of(text[1]) : Option::unknown;
        if (takes_value(option)) {
            if (arg + 1 >= argc) {
                emit_message(MessageId::illegal_command_line);
                return ExitStatus::illegal_command_line;
            }
            const char* value = argv[++arg];
            if (option == Option::output) {
                set_output_file(value);
                continue;
            }
            // Where the command line arrives in UTF-8, its criteria are UTF-8
            // whatever -8 says.
            TextEncoding encoding = run_settings.utf8 || host_arguments_are_utf8() ? TextEncoding::utf8 : TextEncoding::cp932;
            if (option != Option::file && encoding == TextEncoding::cp932 && looks_like_utf8(value))
                run_settings.criterion_looks_utf8 = true;
            bool ok = option == Option::file ? read_option_file(value) : apply_criterion(option, value, encoding);
            if (!ok) return ExitStatus::option_failed;
        } else if (option == Option::utf8) {
            if (!start_utf8()) return ExitStatus::option_failed;
        } else if (option == Option::status) {
            show_status();
            return ExitStatus::shown;
        } else if (option == Option::help) {
            emit_message(MessageId::banner);
            emit_message(MessageId::usage);
            return ExitStatus::shown;
        } else if (!apply_switch(option)) {
            emit_message(MessageId::banner);
            emit_message(MessageId::illegal_option);
            emit_message(MessageId::usage);
            return ExitStatus::illegal_command_line;
        }
    }
    // Every argument from here on is a file name. One that looks like an
    // option, or one more than the command line has room for, means the user
    // meant something else (an option after the names, a glob without -o);
    // guessing would write into a log, so nothing is opened.
    for (int name = arg; name < argc; ++name) {
        if ((argv[name][0] == '-' && argv[name][1] != '\0') || is_dos_switch(argv[name])) {
            emit_message(MessageId::option_after_file_name);
            return ExitStatus::illegal_command_line;
        }
    }
    if (!run_settings.output_option && argc - arg > 2) {
        emit_message(MessageId::extra_file_argument);
        return ExitStatus::illegal_command_line;
    }
    files.inputs = argv + arg;
    if (run_settings.output_option) {
        files.output_option = true;
        // Where no shell expands the wildcards of the InFILEs (Windows), the
        // program does.
        const char* failed = nullptr;
        if (!host_expand_wildcards(argv + arg, argc - arg, files.inputs, files.input_count, failed)) {
            say_file_failure(MessageId::input_open_error, failed, FileReason::other);
            return ExitStatus::file_failed;
        }
        files.output = host_names_standard_stream(run_settings.output_file) ? nullptr : run_settings.output_file;
        return ExitStatus::success;
    }
    // OutFILE only after InFILE; "-" is standard output, as after -o.
    files.input_count = arg < argc ? 1 : 0;
    if (arg + 1 < argc && !host_names_standard_stream(argv[arg + 1])) files.output = argv[arg + 1];
    return ExitStatus::success;
}
