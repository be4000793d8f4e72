#include "textio/host.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

void host_start() {
    // Text mode would turn CR LF into LF, LF into CR LF and stop at Ctrl-Z on
    // its own; the line layer does that exactly as DOS did, so every stream
    // carries raw bytes. Standard error needs no more: each message is one
    // _write, unbuffered, so it reaches a redirected file in order.
    _setmode(HOST_STDIN, _O_BINARY);
    _setmode(HOST_STDOUT, _O_BINARY);
    _setmode(HOST_STDERR, _O_BINARY);
}

static bool file_info(int fd, BY_HANDLE_FILE_INFORMATION& info) {
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) return false;
    return GetFileInformationByHandle(handle, &info) != 0;
}

static bool is_directory(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    return file_info(fd, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A file on a disk, not a folder: devices (NUL, CON) and pipes are not.
static bool is_regular(int fd, BY_HANDLE_FILE_INFORMATION& info) {
    return file_info(fd, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int host_open_input(const char* name) {
    int fd = _open(name, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    // Some file systems let a folder be opened; as a log it cannot be read.
    if (fd >= 0 && is_directory(fd)) {
        _close(fd);
        return -1;
    }
    return fd;
}

int host_open_output(const char* name, bool append) {
    int flags = _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : 0);
    return _open(name, flags, _S_IREAD | _S_IWRITE);
}

bool host_truncate(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_regular(fd, info)) return true;
    return _chsize(fd, 0) == 0;
}

// st_ino means nothing here; the volume serial number and the file index
// name a file whatever path or link led to it.
bool host_same_file(int a, int b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (!is_regular(a, ia) || !is_regular(b, ib)) return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

long host_read(int fd, char* buffer, std::size_t size) {
    // _read takes an unsigned int count; a block is far smaller anyway.
    constexpr std::size_t most = 1u << 30;
    // A pipe whose writer has gone reads as its end here too.
    return _read(fd, buffer, static_cast<unsigned>(size < most ? size : most));
}

bool host_write(int fd, const char* bytes, std::size_t size) {
    // There is no SIGPIPE: a pipe nobody reads fails the write like a full disk.
    constexpr std::size_t most = 1u << 30;
    while (size > 0) {
        int n = _write(fd, bytes, static_cast<unsigned>(size < most ? size : most));
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool host_close(int fd) { return _close(fd) == 0; }
