// The hints a person at a terminal gets after a run that went well but
// most likely not as meant: each a line after every other message.
#pragma once

#include "filter/filter_loop.h"
#include "host/host.h"

// A run begins with nothing noted.
void clear_hints();

// Notes how one input ended: a named one (an InFILE), or standard input
// (name nullptr). Inputs are noted in the order they are read.
void note_input(const char* name, const FilterResult& result);

// After the message that InFILE cannot be opened (a run without -o): at a
// terminal, where the name holds "*" or "?" and no file has it, that the
// program expands wildcards only after -o (cmd leaves them all to it, a
// POSIX shell those that match nothing).
void say_wildcard_hint(const char* name, HostError why);

// The hints the run earned, each at most once; nothing unless standard
// error is a terminal. For a run that ends with status 0.
void say_hints();
