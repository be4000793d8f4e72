// The messages of the program, each in Japanese and English.
#pragma once

#include <cstddef>
#include <string_view>

enum class Language;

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
};

inline constexpr std::size_t MESSAGE_COUNT = 13;

std::string_view catalogue_text(MessageId id, Language language);

// Writes the text of id, in the language of the run, to standard error.
void emit_message(MessageId id);
