// What the Windows entry point, and the host's own files, need of the host
// beyond host.h.
#pragma once

#include <cstddef>

// The arguments as Windows holds them (UTF-16), in the UTF-8 every name and
// text of the program is held in on Windows; a static list the call
// overwrites, ended by a null pointer.
char** host_utf8_arguments(int argc, wchar_t** argv);

// The longest name Windows holds, in UTF-16 units, and room for one.
inline constexpr std::size_t HOST_WIDE_NAME_UNITS = 32768;

// A UTF-16 text as UTF-8 at out, zero-terminated, within room bytes (at
// least 1); answers the bytes written before the zero.
std::size_t host_utf8_of(const wchar_t* wide, char* out, std::size_t room);

// A UTF-8 text in the UTF-16 Windows takes, zero-terminated, within units;
// nullptr when it is no such text or does not fit.
const wchar_t* host_utf16_of(const char* text, wchar_t* out, std::size_t units);

// Whether a name, as Windows lists it in a folder, fits a part of a path
// holding "*" (any run of characters) and "?" (one character), without
// regard to case; a pattern ending in ".*" also fits the name without it, so
// "*.*" fits every name.
bool host_wildcard_matches(const wchar_t* pattern, const wchar_t* name);

// The name a file that wildcards found is opened by (the \\?\ form of its
// full path, which keeps a trailing dot or space of a name as found);
// any other name comes back as it is.
const char* host_open_form(const char* name);
