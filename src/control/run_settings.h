// The switches of one run. Set while the options are processed, only read
// afterwards.
#pragma once

struct RunSettings {
    bool exclude_room3;         // -3: a first "/" at column 3 never opens a header
    bool exclude_room5;         // -5: a first "/" at column 5 never opens a header
    bool enable_home_party;     // -h: a first "/" at column 8 may open a Home Party header
    bool enable_dated_listing;  // -m: a first "/" elsewhere may open a dated-listing header
    bool invert;                // -v: keep the messages that match no criterion
    bool titles_always;         // -t: an unselected header still yields a title block
    bool initial_display;       // -d turns it off: lines before the first header
    bool prompt_tracking;       // -b: prompt lines switch the display
    char output_mode;           // -w: 'w' overwrites a named output file, else 'a' appends
};

extern RunSettings run_settings;

// Every field to its default, the messages in Japanese and the search tables
// emptied.
void set_defaults();
