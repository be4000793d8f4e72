// The operating system, seen through plain file descriptors. Everything is
// read and written as raw bytes: the line layer above alone decides what
// CR LF and Ctrl-Z mean, so the program behaves the same on every host.
#pragma once

#include <cstddef>

#include "textio/convert.h"

inline constexpr int HOST_STDIN = 0;
inline constexpr int HOST_STDOUT = 1;
inline constexpr int HOST_STDERR = 2;

// Puts the standard streams into the state the rest of the program expects.
void host_start();

// Whether the command line reaches the program as UTF-8 (where the system
// holds it as Unicode) rather than as the bytes that were typed.
bool host_arguments_are_utf8();

// A file opened for reading, or -1 when it cannot be opened or is a directory.
int host_open_input(const char* name);

// A file opened for writing, created when missing but never truncated here:
// the caller first makes sure it is not the input. -1 on failure.
int host_open_output(const char* name, bool append);

// Empties a regular file opened by host_open_output; anything else (a device,
// a pipe) is left as it is.
bool host_truncate(int fd);

// What names a file whatever path or link leads to it, for the files that
// reading into themselves would empty, grow without end or hang on: regular
// files and named pipes. Anything else (a device, a terminal) has none.
struct HostFileId {
    enum class Kind { none, regular, pipe };
    Kind kind = Kind::none;
    unsigned long long volume = 0, index = 0;
};

// Whether both are one and the same regular file or pipe.
bool host_same_id(const HostFileId& a, const HostFileId& b);
HostFileId host_file_id(int fd);
// The file the name leads to; none when there is no such file.
HostFileId host_file_id_of(const char* name);

// Whether both descriptors are one and the same regular file or pipe.
bool host_same_file(int a, int b);

// Whether the name can be opened as an input (it exists, may be read and is
// no directory), and which file it is. Only a regular file is opened to
// find out: a pipe's writer would take that open for the reader's.
bool host_check_input(const char* name, HostFileId& id);

// Whether fd is a regular file of at least one byte whose last byte is
// Ctrl-Z, that is, a DOS text file. It is looked at through a second,
// read-only descriptor when fd may not be read (by name, when name is
// given); fd's file position is left as it was.
bool host_ends_with_ctrl_z(int fd, const char* name);

// Bytes read (at most size), 0 at the end of the input, -1 on failure.
long host_read(int fd, char* buffer, std::size_t size);

// Writes all the bytes or fails.
bool host_write(int fd, const char* bytes, std::size_t size);

// Writes text in that encoding: to a console as characters, where the
// system has a console that takes them (Windows), and as the bytes anywhere
// else. The text ends on a character boundary.
bool host_write_text(int fd, const char* bytes, std::size_t size, TextEncoding encoding);

bool host_close(int fd);
