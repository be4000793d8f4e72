// The main loop: reads the log line by line and writes the wanted messages.
#pragma once

#include <cstddef>

#include "filter/filter_settings.h"
#include "textio/line.h"

// Reads input to its end (or until the output fails) and writes the selected
// lines to output. True when the input ended while a title block was waiting
// for its second line.
bool filter_log(int input, int output, const FilterSettings& settings);

// Tests and fuzzing: read the log in blocks of at most this many bytes (at
// least LINE_WINDOW_BYTES + 1), so block boundaries fall everywhere. 0 restores
// the normal size.
void set_read_block_size(std::size_t bytes);

// The input failed while being read (the loop ended as at its end).
bool filter_input_failed();

// Under prompt tracking, lines that turn the display on and off.
bool is_display_on_prompt(const Line& line);
bool is_display_off_prompt(const Line& line);
