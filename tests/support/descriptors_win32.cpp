/*
 * Gives the tests C runtime descriptors in binary mode, so that line ends and 1A bytes pass
 * unchanged.
 */
#include "support/descriptors.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

int open_to_read(const std::string& path) { return _open(path.c_str(), _O_RDONLY | _O_BINARY); }

int create_to_write(const std::string& path) {
    return _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
}

int open_folder(const std::string& path) {
    // Only a handle opened with backup semantics can stand for a folder.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    // Once _open_osfhandle succeeds the descriptor owns the handle, and _close closes both; only a
    // failure leaves the handle to be closed here.
    if (fd < 0) CloseHandle(h);
    return fd;
}

bool make_pipe(int ends[2]) { return _pipe(ends, 64 * 1024, _O_BINARY) == 0; }

long write_fd(int fd, const char* bytes, std::size_t size) {
    // The runtime takes an unsigned count and returns an int, so a larger request is cut to 1 GiB
    // and the result tells how much was written.
    return _write(fd, bytes, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
}

long read_fd(int fd, char* bytes, std::size_t size) {
    return _read(fd, bytes, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
}

void close_fd(int fd) { _close(fd); }
