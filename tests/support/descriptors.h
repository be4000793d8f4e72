// Plain file descriptors for the tests that drive the I/O layer directly,
// always in binary mode, so that no system turns line ends on its own.
#pragma once

#include <cstddef>
#include <string>

int open_to_read(const std::string& path);
// Created when missing, emptied when present.
int create_to_write(const std::string& path);
// A descriptor on the folder itself, whose reads fail; -1 when it cannot be had.
int open_folder(const std::string& path);
// ends[0] reads what ends[1] writes.
bool make_pipe(int ends[2]);
// Bytes read, 0 at the end, or -1.
long read_fd(int fd, char* bytes, std::size_t size);
// Bytes written, or -1.
long write_fd(int fd, const char* bytes, std::size_t size);
void close_fd(int fd);
