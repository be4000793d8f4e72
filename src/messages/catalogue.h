// The messages of the program, each in Japanese and English.
#pragma once

#include <cstddef>
#include <string_view>

#include "encoding/text_encoding.h"

enum class Language { japanese, english };

enum class MessageId {
    banner,
    usage,
    illegal_option,
    illegal_command_line,
    input_open_error,
    output_open_error,
    file_not_found,
    too_many_keywords,
    too_many_handles,
    too_many_ids,
    illegal_id,
    output_write_error,
    input_read_error,
    unconvertible_criterion,
    extra_file_argument,
    option_after_file_name,
    too_many_senders,
    out_of_memory,
    // Hints for a person at a terminal, after a run that went well.
    hint_utf8_criteria,
    hint_no_criteria,
    hint_ctrl_z,  // NAME and N stand for a file's name and a count
    hint_wildcard,
};

// The last message of MessageId names the size of the catalogue.
inline constexpr std::size_t MESSAGE_COUNT = static_cast<std::size_t>(MessageId::hint_wildcard) + 1;

// Why a named file could not be used, said on the line after its message.
enum class FileReason {
    missing,     // it, or a folder on its path, does not exist
    folder,      // it is a folder
    denied,      // access is denied
    dos_text,    // it ends with Ctrl-Z: a DOS text file, never written to
    also_input,  // the output is one of the inputs
    disk_full,   // no space left on the device
    unchecked,   // its end cannot be read to tell whether it is a DOS text file
    no_shift_jis,  // a line of it holds a character Shift-JIS has no code for
    other,
};
inline constexpr std::size_t FILE_REASON_COUNT = static_cast<std::size_t>(FileReason::other) + 1;

std::string_view catalogue_text(MessageId id, Language language);
std::string_view reason_text(FileReason reason, Language language);

// The language of every message written from now on (-e, -j); Japanese
// until set.
void set_message_language(Language language);
Language message_language();

// The encoding of every message written from now on: the catalogue's own
// CP932 until set, or UTF-8 for a terminal that speaks it.
void set_message_encoding(TextEncoding encoding);

// Writes the text of id, in the current language and encoding, to standard
// error in one write.
void emit_message(MessageId id);

// Writes the text of id with its NAME given as name (in the way of
// emit_file_reason) and its N as count, in one write.
void emit_message_about(MessageId id, std::string_view name, unsigned long long count);

// The line that names the file a message was about, and why it failed: two
// spaces, the name as the user gave it, ":" and the line's number when
// there is one (line > 0), ": " and the reason, in the current language and
// encoding.
void emit_file_reason(std::string_view name, FileReason reason, long line = 0);
