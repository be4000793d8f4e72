/*
 * Turns option characters into run settings and criteria. A caller gets an Option from option_of,
 * offers it to apply_switch, and handles what that declines itself, with the value-taking options
 * going to apply_criterion or set_output_file. The results land in the shared run_settings, the
 * message catalogue and the search tables, so order matters where a later option overrides an
 * earlier one.
 */
#include "control/option_table.h"

#include <array>

#include "control/file_messages.h"
#include "control/run_settings.h"
#include "filter/criteria.h"
#include "messages/catalogue.h"
#include "encoding/convert.h"

Option option_of(char c) {
    // Folds ASCII capitals only, without the locale: 'K' (75) becomes 75 - 65 + 97 = 107, 'k'.
    // Digits and '?' pass unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    switch (c) {
    case 'k': return Option::keyword;
    case 'i': return Option::id;
    case 'u': return Option::handle;
    case 'f': return Option::file;
    case 'v': return Option::invert;
    case 't': return Option::titles_always;
    case 'd': return Option::no_head_display;
    case 'h': return Option::home_party;
    case '3': return Option::no_room3;
    case '5': return Option::no_room5;
    case 'w': return Option::overwrite;
    case 'e': return Option::english;
    case 'j': return Option::japanese;
    case 's': return Option::status;
    case '?': return Option::help;
    case 'b': return Option::prompt_tracking;
    case 'm': return Option::dated_listing;
    case 'o': return Option::output;
    case '8': return Option::utf8;
    case 'l': return Option::list_headers;
    case 'c': return Option::count_senders;
    case 'p': return Option::keep_shift_jis;
    case 'n': return Option::each_once;
    // An option file's lone "-" arrives as '\n' and ends here too.
    default: return Option::unknown;
    }
}

bool takes_value(Option option) {
    return option == Option::keyword || option == Option::id || option == Option::handle ||
           option == Option::file || option == Option::output;
}

// Each case stores a fixed value, so repeating a switch changes nothing; of -e and -j the last one
// wins. False covers both unknown characters and options the caller must handle itself, such as -8
// or -k.
bool apply_switch(Option option) {
    FilterSettings& s = run_settings.filter;
    switch (option) {
    case Option::invert: s.invert = true; break;
    case Option::titles_always: s.titles_always = true; break;
    case Option::no_head_display: s.initial_display = false; break;
    case Option::home_party: s.enable_home_party = true; break;
    case Option::no_room3: s.exclude_room3 = true; break;
    case Option::no_room5: s.exclude_room5 = true; break;
    case Option::overwrite: run_settings.output_mode = OutputMode::overwrite; break;
    case Option::english: set_message_language(Language::english); break;
    case Option::japanese: set_message_language(Language::japanese); break;
    case Option::prompt_tracking: s.prompt_tracking = true; break;
    case Option::dated_listing: s.enable_dated_listing = true; break;
    case Option::list_headers: s.list_headers = true; break;
    case Option::count_senders: s.count_senders = true; break;
    case Option::keep_shift_jis: run_settings.keep_shift_jis = true; break;
    case Option::each_once: s.each_message_once = true; break;
    default: return false;
    }
    return true;
}

bool apply_criterion(Option option, std::string_view value, TextEncoding encoding, WrittenAt at) {
    // The widest slot and a byte more, so a converted ID too long still shows.
    std::array<char, KEYWORD_LEN + 1> converted;
    if (encoding == TextEncoding::utf8) {
        std::size_t n = 0;
        if (utf8_to_cp932(value, converted.data(), converted.size(), n) != Utf8ToCp932::ok) {
            // Only an option file has a line to name; a command line criterion has a null file.
            if (at.file != nullptr) say_line_failure(MessageId::unconvertible_criterion, at.file, at.line, FileReason::no_shift_jis);
            else emit_message(MessageId::unconvertible_criterion);
            return false;
        }
        // The view now points into the local buffer, which lives only until this function returns.
        value = std::string_view(converted.data(), n);
    }
    switch (option) {
    case Option::keyword: return add_keyword(value);
    case Option::id: return add_id(value);
    case Option::handle: return add_handle(value);
    default: return false;
    }
}

// The converter is checked before anything is set, so a failure leaves the settings and the
// message encoding as they were.
bool start_utf8() {
    if (!cp932_converter_available()) {
        emit_message(MessageId::unconvertible_criterion);
        return false;
    }
    run_settings.utf8 = true;
    set_message_encoding(TextEncoding::utf8);
    return true;
}

// Only the pointer is kept, which is why the option file reader passes a static buffer. A later
// call replaces the name.
void set_output_file(const char* name) {
    run_settings.output_option = true;
    run_settings.output_file = name;
}
