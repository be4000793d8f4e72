// The hints a person at a terminal gets after a run that went well but
// most likely not as meant: each a line after every other message.
#pragma once

#include "filter/filter_loop.h"

// A run begins with nothing noted.
void clear_hints();

// Notes how one input ended: a named one (an InFILE), or standard input
// (name nullptr). Inputs are noted in the order they are read.
void note_input(const char* name, const FilterResult& result);

// The hints the run earned, each at most once; nothing unless standard
// error is a terminal. For a run that ends with status 0.
void say_hints();
