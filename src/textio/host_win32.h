// What the Windows entry point needs of the host beyond host.h.
#pragma once

// The arguments as Windows holds them (UTF-16), in the UTF-8 every name and
// text of the program is held in on Windows; a static list the call
// overwrites, ended by a null pointer.
char** host_utf8_arguments(int argc, wchar_t** argv);
