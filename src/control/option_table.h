// The option characters, shared by the command line and option files.
#pragma once

#include <string_view>

#include "encoding/text_encoding.h"

enum class Option {
    keyword,         // -k keyword
    id,              // -i ID
    handle,          // -u UserNAME
    file,            // -f File (command line only)
    invert,          // -v
    titles_always,   // -t
    no_head_display, // -d
    home_party,      // -h
    no_room3,        // -3
    no_room5,        // -5
    overwrite,       // -w
    english,         // -e
    japanese,        // -j
    status,          // -s (command line only)
    help,            // -? (command line only)
    prompt_tracking, // -b
    dated_listing,   // -m
    output,          // -o File: every file argument is then an InFILE
    utf8,            // -8
    list_headers,    // -l
    count_senders,   // -c
    keep_shift_jis,  // -p
    each_once,       // -n
    unknown,
};

// The option of an option character, in either case.
Option option_of(char c);

// Whether the option takes the next argument (or the rest of the line).
bool takes_value(Option option);

// Sets the run setting of a switch; false for anything that is not a switch.
bool apply_switch(Option option);

// Where a criterion was written: a line of an option file, or (no file)
// the command line.
struct WrittenAt {
    const char* file = nullptr;
    long line = 0;
};

// Hands a criterion to its table, converted to Shift-JIS first when it is
// UTF-8; false, after saying why, when it cannot be converted (naming the
// option file's line it came from) or the table is full.
bool apply_criterion(Option option, std::string_view value, TextEncoding encoding, WrittenAt at = {});

// -8: criteria of the command line from now on are UTF-8, and so are the
// messages and the output. False, after saying so, when the system cannot
// convert Shift-JIS at all.
bool start_utf8();

// -o: the output is the named file ("-": standard output), which must stay
// where it is for the run; every file argument is then an InFILE.
void set_output_file(const char* name);
