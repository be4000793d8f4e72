// The operating system, seen through plain file descriptors. Everything is
// read and written as raw bytes: the line layer above alone decides what
// CR LF and Ctrl-Z mean, so the program behaves the same on every host.
#pragma once

#include <cstddef>

inline constexpr int HOST_STDIN = 0;
inline constexpr int HOST_STDOUT = 1;
inline constexpr int HOST_STDERR = 2;

// Puts the standard streams into the state the rest of the program expects.
void host_start();

// A file opened for reading, or -1 when it cannot be opened or is a directory.
int host_open_input(const char* name);

// A file opened for writing, created when missing but never truncated here:
// the caller first makes sure it is not the input. -1 on failure.
int host_open_output(const char* name, bool append);

// Empties a regular file opened by host_open_output; anything else (a device,
// a pipe) is left as it is.
bool host_truncate(int fd);

// Whether both descriptors are one and the same regular file.
bool host_same_file(int a, int b);

// Bytes read (at most size), 0 at the end of the input, -1 on failure.
long host_read(int fd, char* buffer, std::size_t size);

// Writes all the bytes or fails.
bool host_write(int fd, const char* bytes, std::size_t size);

bool host_close(int fd);
