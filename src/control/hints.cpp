#include "control/hints.h"

#include <string_view>

#include "control/run_settings.h"
#include "filter/criteria.h"
#include "messages/catalogue.h"
#include "host/host.h"

namespace {
// More than this many bytes after a Ctrl-Z is no DOS log's end mark but a
// log read only in part, most likely several joined into one file.
constexpr long long UNREAD_WORTH_TELLING = 4096;

bool selected = false;
// The first named input that a Ctrl-Z ended with much of it unread.
const char* cut_name = nullptr;
long long cut_unread = 0;

bool no_criteria() {
    return search_tables.ids[0][0] == '\0' && search_tables.handles[0][0] == '\0' &&
           search_tables.keywords[0][0] == '\0';
}
}  // namespace

void clear_hints() {
    selected = false;
    cut_name = nullptr;
    cut_unread = 0;
}

void note_input(const char* name, const FilterResult& result) {
    selected = selected || result.selected;
    // Standard input ("-" among the InFILEs of -o) is no named input.
    const bool named = name != nullptr && !host_names_standard_stream(name);
    if (named && cut_name == nullptr && result.ctrl_z_unread > UNREAD_WORTH_TELLING) {
        cut_name = name;
        cut_unread = result.ctrl_z_unread;
    }
}

void say_wildcard_hint(const char* name, HostError why) {
    if (!host_error_is_terminal() || why != HostError::missing || name == nullptr) return;
    const std::string_view text = name;
    if (text.find_first_of("*?") != std::string_view::npos) emit_message(MessageId::hint_wildcard);
}

void say_hints() {
    if (!host_error_is_terminal()) return;
    const FilterSettings& s = run_settings.filter;
    if (!selected && run_settings.criterion_looks_utf8) emit_message(MessageId::hint_utf8_criteria);
    if (!selected && no_criteria() && !s.invert && (s.count_senders || s.list_headers))
        emit_message(MessageId::hint_no_criteria);
    if (cut_name != nullptr)
        emit_message_about(MessageId::hint_ctrl_z, cut_name, static_cast<unsigned long long>(cut_unread));
}
