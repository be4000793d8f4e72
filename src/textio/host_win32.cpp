#include "textio/host.h"

#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

bool host_arguments_are_utf8() { return false; }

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
static HostFileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
    HostFileId id;
    id.kind = HostFileId::Kind::regular;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return id;
}

bool host_same_id(const HostFileId& a, const HostFileId& b) {
    return a.kind != HostFileId::Kind::none && a.kind == b.kind && a.volume == b.volume && a.index == b.index;
}

HostFileId host_file_id(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    return is_regular(fd, info) ? id_of(info) : HostFileId{};
}

// A handle that may only ask what the file is, so nothing waiting on it
// takes it for a reader or writer.
static HANDLE open_to_look(const char* name) {
    return CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HostFileId host_file_id_of(const char* name) {
    HANDLE h = open_to_look(name);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                   (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    CloseHandle(h);
    return regular ? id_of(info) : HostFileId{};
}

bool host_same_file(int a, int b) { return host_same_id(host_file_id(a), host_file_id(b)); }

bool host_check_input(const char* name, HostFileId& id) {
    HANDLE h = open_to_look(name);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) {
        id = {};
        return true;
    }
    int fd = host_open_input(name);
    if (fd < 0) return false;
    id = host_file_id(fd);
    _close(fd);
    return true;
}

// The last byte of a file, read at its place; the file position stays.
static int last_byte(HANDLE h, LONGLONG size) {
    LARGE_INTEGER here{}, zero{};
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return -1;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    unsigned char c = 0;
    DWORD n = 0;
    bool read = ReadFile(h, &c, 1, &n, &at) && n == 1;
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    return read ? c : -1;
}

bool host_ends_with_ctrl_z(int fd, const char* name) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_regular(fd, info)) return false;
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || size.QuadPart == 0) return false;
    int last = last_byte(h, size.QuadPart);
    if (last < 0) {
        // Opened for writing only: a second handle, on the very file or by name.
        const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        HANDLE reader = ReOpenFile(h, GENERIC_READ, share, 0);
        if (reader == INVALID_HANDLE_VALUE && name != nullptr)
            reader = CreateFileA(name, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (reader != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION same{};
            if (GetFileInformationByHandle(reader, &same) && host_same_id(id_of(same), id_of(info)))
                last = last_byte(reader, size.QuadPart);
            CloseHandle(reader);
        }
    }
    return last == 0x1A;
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
