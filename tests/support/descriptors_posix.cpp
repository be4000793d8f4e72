/*
 * Hands each call to POSIX and passes its -1 on; there is no text mode to switch off here.
 */
#include "support/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

int open_to_read(const std::string& path) { return open(path.c_str(), O_RDONLY); }

int create_to_write(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644); }

// O_DIRECTORY makes this fail on a plain file.
int open_folder(const std::string& path) { return open(path.c_str(), O_RDONLY | O_DIRECTORY); }

bool make_pipe(int ends[2]) { return pipe(ends) == 0; }

// The count may be less than size.
long write_fd(int fd, const char* bytes, std::size_t size) { return static_cast<long>(write(fd, bytes, size)); }

long read_fd(int fd, char* bytes, std::size_t size) { return static_cast<long>(read(fd, bytes, size)); }

void close_fd(int fd) { close(fd); }
