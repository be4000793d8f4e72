// The main loop: reads the log line by line and writes the wanted messages.
#pragma once

#include <cstddef>
#include <string_view>

#include "filter/filter_settings.h"
#include "filter/steps.h"
#include "scan/chunk_scan.h"
#include "host/host.h"
#include "textio/line.h"
#include "textio/line_reader.h"

// How a run of the filter ended.
struct FilterResult {
    bool read_failed = false;   // reading the input failed; it ended there
    bool write_failed = false;  // writing the output failed; reading stopped
    HostError read_error = HostError::none, write_error = HostError::none;  // why
    // The input ended while a title block was waiting for its second line.
    bool title_block_waiting = false;
    // -c met one sender more than its table holds; reading stopped.
    bool senders_overflowed = false;
    // A header was selected: its message written, listed (-l) or counted
    // (-c). A title block of -t is not a selection.
    bool selected = false;
    // A Ctrl-Z ended the log with this many bytes of the file after it; -1
    // when none did, or the input is no regular file, whose rest is unknown.
    long long ctrl_z_unread = -1;
    // -n: the set of the messages written could not grow; reading stopped
    // at the header that needed room.
    bool out_of_memory = false;
};

// The bytes of a regular file after a Ctrl-Z that ended the reader's data
// (ctrl_z_unread), found once the log is read.
long long unread_after_ctrl_z(const LineReader& reader);

// Reads input to its end (or until the output fails), writes the selected
// lines to output and flushes them. Under -l it writes their header lines
// instead, each after name and ":" when a name is given (the log's, in the
// output's encoding); under -c it counts their senders (sender_count.h).
FilterResult filter_log(int input, int output, const FilterSettings& settings, std::string_view name = {});

// Reads input as filter_log does, block for block, and writes nothing (nor
// counts): so that its position is left where filter_log leaves it, for a
// log that was filtered by other means.
void skim_log(int input, const FilterSettings& settings);

// The same, reading the input in blocks of at most block_bytes (at least
// LINE_WINDOW_BYTES + 1, 0 for the normal size), so that tests and fuzzing
// put block boundaries everywhere.
FilterResult filter_log_in_blocks(int input, int output, const FilterSettings& settings, std::size_t block_bytes,
                                  std::string_view name = {});

// The stops of the settings: the lines the loop must see one by one.
LineStops filter_stops(const FilterSettings& settings);

// The loop over a stretch read apart (a segment of a large log, or one log
// of many), from the display it begins with, into steps (steps.h) rather
// than the writer; reader holds the stretch, its stops set. Answers the
// display it ends with; result gets a waiting title block.
Display filter_stretch(LineReader& reader, const FilterSettings& settings, Display display, StepRecorder& recorder,
                       FilterResult& result);

// Under prompt tracking, lines that turn the display on and off.
bool is_display_on_prompt(const Line& line);
bool is_display_off_prompt(const Line& line);
