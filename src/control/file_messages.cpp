#include "control/file_messages.h"

#include "control/run_settings.h"

FileReason reason_of(HostError error) {
    switch (error) {
    case HostError::missing: return FileReason::missing;
    case HostError::folder: return FileReason::folder;
    case HostError::denied: return FileReason::denied;
    case HostError::disk_full: return FileReason::disk_full;
    case HostError::none:
    case HostError::too_many_open:
    case HostError::other: break;
    }
    return FileReason::other;
}

// A person at a terminal is told which file and why. A script reading a
// pipe or a file gets the one-line messages it always did, unless -o, which
// reads many files, is on the command line (or set by an option file).
bool file_names_said() {
    return host_error_is_terminal() || run_settings.output_on_command_line || run_settings.output_option;
}

void say_file_failure(MessageId id, const char* name, FileReason reason) {
    emit_message(id);
    if (file_names_said()) emit_file_reason(name != nullptr ? name : "-", reason);
}
