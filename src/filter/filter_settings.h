// The switches the filter reads: set while the options are processed, then
// handed to the filter, which only reads them.
#pragma once

struct FilterSettings {
    bool exclude_room3 = false;         // -3: a first "/" at column 3 never opens a header
    bool exclude_room5 = false;         // -5: a first "/" at column 5 never opens a header
    bool enable_home_party = false;     // -h: a first "/" at column 8 may open a Home Party header
    bool enable_dated_listing = false;  // -m: a first "/" elsewhere may open a dated-listing header
    bool invert = false;                // -v: keep the messages that match no criterion
    bool titles_always = false;         // -t: an unselected header still yields a title block
    bool initial_display = true;        // -d turns it off: lines before the first header
    bool prompt_tracking = false;       // -b: prompt lines switch the display
    bool list_headers = false;          // -l: the selected messages' header lines alone
    bool count_senders = false;         // -c: no messages; count those selected per sender
    bool each_message_once = false;     // -n: no repeat of a message written before, no title-list entry

    bool operator==(const FilterSettings&) const = default;
};
