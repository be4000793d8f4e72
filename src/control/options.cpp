/*
 * Applies the leading dash arguments from left to right, then opens at most one input and one
 * output. Each option takes effect as it is met, so those before a failing one stay applied. The
 * input is opened first because open_output compares the two descriptors.
 */
#include "control/options.h"

#include <string_view>

#include "control/option_file.h"
#include "control/option_table.h"
#include "control/run_settings.h"
#include "messages/catalogue.h"
#include "control/status_report.h"
#include "textio/host.h"

// The last act of option processing. Reading a file into itself would empty
// it ("w") or append to it forever ("a"), so that is refused untouched.
static int open_output(const char* name, int input, int& output) {
    int fd = output;
    if (name != nullptr) {
        fd = host_open_output(name, run_settings.output_mode != 'w');
        if (fd < 0) {
            emit_message(MessageId::output_open_error);
            return 3;
        }
    }
    bool refused = host_same_file(input, fd);
    if (!refused && name != nullptr && run_settings.output_mode == 'w') refused = !host_truncate(fd);
    if (refused) {
        // Only a descriptor opened here is closed; the caller's own output stays open.
        if (name != nullptr) host_close(fd);
        emit_message(MessageId::output_open_error);
        return 3;
    }
    output = fd;
    return 0;
}

int parse_command_line(int argc, char** argv, int& input, int& output) {
    int arg = 1;
    // An empty argument also ends the options, its first character being the terminating zero, and
    // is then taken as InFILE.
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        std::string_view text = argv[arg];
        // Switches cannot be joined: "-vt" has three characters and is refused.
        if (text.size() > 2) {
            emit_message(MessageId::illegal_option);
            return 1;
        }
        // A lone "-" has no option character and counts as an unknown one.
        Option option = text.size() == 2 ? option_of(text[1]) : Option::unknown;
        if (takes_value(option)) {
            if (arg + 1 >= argc) {
                emit_message(MessageId::illegal_command_line);
                return 1;
            }
            // The value is taken whatever it looks like, so "-k -v" searches for "-v"; stepping
            // arg here keeps the loop from reading it as an option.
            const char* value = argv[++arg];
            bool ok = option == Option::file ? read_option_file(value) : apply_criterion(option, value);
            if (!ok) return 2;
        } else if (option == Option::status) {
            show_status();
            return -1;
        } else if (option == Option::help) {
            emit_message(MessageId::banner);
            emit_message(MessageId::usage);
            return -1;
        } else if (!apply_switch(option)) {
            emit_message(MessageId::banner);
            emit_message(MessageId::illegal_option);
            emit_message(MessageId::usage);
            return 1;
        }
    }
    // With one name left only the input is replaced, and the output stays the stream passed in.
    if (arg < argc) {
        int fd = host_open_input(argv[arg]);
        if (fd < 0) {
            emit_message(MessageId::input_open_error);
            return 3;
        }
        input = fd;
        ++arg;
    }
    // Arguments after OutFILE are ignored, options among them.
    return open_output(arg < argc ? argv[arg] : nullptr, input, output);
}
