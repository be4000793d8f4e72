// The main loop: reads the log line by line and writes the wanted messages.
#pragma once

#include "textio/line.h"

// Reads input to its end (or until the output fails) and writes the selected
// lines to output. True when the input ended while a title block was waiting
// for its second line.
bool filter_log(int input, int output);

// The input failed while being read (the loop ended as at its end).
bool filter_input_failed();

// Under prompt tracking, lines that turn the display on and off.
bool is_display_on_prompt(const Line& line);
bool is_display_off_prompt(const Line& line);
