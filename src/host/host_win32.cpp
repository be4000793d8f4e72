#include "host/host.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cwchar>
#include <thread>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>

#include "host/host_errno.h"
#include "host/host_win32.h"

namespace {
constexpr std::size_t WIDE_NAME_UNITS = HOST_WIDE_NAME_UNITS;
// A name being opened, one for each thread: the filter's workers open the
// small logs of -o at once.
thread_local std::array<wchar_t, WIDE_NAME_UNITS> given_name, full_name;
}  // namespace

// The name to hand to the wide API. A path of MAX_PATH or more reaches its
// file only in the \\?\ form of the full path, whatever the system's
// long-path setting; a shorter one is used as it was given.
static const wchar_t* wide_path(const char* name) {
    const wchar_t* given = host_utf16_of(host_open_form(name), given_name.data(), given_name.size());
    if (given == nullptr || wcsncmp(given, L"\\\\?\\", 4) == 0) return given;
    constexpr std::size_t room = 8;  // for \\?\UNC\ in front of the full path
    wchar_t* full = full_name.data() + room;
    DWORD n = GetFullPathNameW(given, static_cast<DWORD>(full_name.size() - room), full, nullptr);
    if (n == 0 || n >= full_name.size() - room || n < MAX_PATH - 12) return given;
    if (full[0] == L'\\' && full[1] == L'\\') {
        // \\server\share\... becomes \\?\UNC\server\share\...: the prefix
        // takes the place of the first backslash.
        full -= 6;
        wmemcpy(full, L"\\\\?\\UNC", 7);
        return full;
    }
    full -= 4;
    wmemcpy(full, L"\\\\?\\", 4);
    return full;
}

bool host_takes_dos_switches() { return true; }

// Every name and text of the command line arrives through wmain as UTF-16
// and is held in UTF-8 (host_utf8_arguments).
bool host_arguments_are_utf8() { return true; }

namespace {
// The standard streams the program was started without.
std::array<bool, 3> closed_at_start{};

// Ctrl-C, Ctrl-Break and closing the console wait while a write is under
// way, so that the output never ends inside a line. The handler runs on a
// thread of its own.
std::atomic<int> writing{0};
std::atomic<int> held{0};

// Standard error was a console when the run started.
bool error_is_console = false;

// The status Windows gives a process that Ctrl-C ended.
constexpr UINT ENDED_BY_CTRL_C = 0xC000013A;

BOOL WINAPI hold_or_end(DWORD) {
    held = 1;
    if (writing == 0) ExitProcess(ENDED_BY_CTRL_C);
    return TRUE;
}
}  // namespace

void host_start() {
    // Text mode would turn CR LF into LF, LF into CR LF and stop at Ctrl-Z on
    // its own; the line layer does that exactly as DOS did, so every stream
    // carries raw bytes. Standard error needs no more: each message is one
    // _write, unbuffered, so it reaches a redirected file in order.
    for (int fd = HOST_STDIN; fd <= HOST_STDERR; ++fd) {
        closed_at_start[static_cast<std::size_t>(fd)] = _get_osfhandle(fd) < 0;
        _setmode(fd, _O_BINARY);
    }
    SetConsoleCtrlHandler(hold_or_end, TRUE);
    DWORD mode = 0;
    auto error = reinterpret_cast<HANDLE>(_get_osfhandle(HOST_STDERR));
    error_is_console = error != INVALID_HANDLE_VALUE && GetConsoleMode(error, &mode) != 0;
}

bool host_error_is_terminal() { return error_is_console; }

// The console is written characters (host_write_text), whatever the encoding.
bool host_error_terminal_takes_utf8() { return false; }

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

// Why a name could not be opened: errno after the C runtime's calls
// (host_errno.h), the system's last error after the wide API's. Windows
// answers "access denied" for a folder opened as a file, so that is told
// apart by looking.
static HostError error_of_system(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE: return HostError::missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return HostError::denied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return HostError::disk_full;
    default: return HostError::other;
    }
}

static HostError unless_folder(const wchar_t* wide, HostError why) {
    if (why != HostError::denied || wide == nullptr) return why;
    DWORD attributes = GetFileAttributesW(wide);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? HostError::folder
                                                                                                 : why;
}

int host_open_input(const char* name, HostError& why) {
    const wchar_t* wide = wide_path(name);
    int fd = wide != nullptr ? _wopen(wide, _O_RDONLY | _O_BINARY | _O_NOINHERIT) : -1;
    // A name no file can have (one holding "*" or "?") names no file, as the
    // wide API says of it too.
    const HostError failed = errno == EINVAL ? HostError::missing : host_error_of_errno(errno);
    why = fd >= 0 ? HostError::none : wide == nullptr ? HostError::missing : unless_folder(wide, failed);
    // Some file systems let a folder be opened; as a log it cannot be read.
    if (fd >= 0 && is_directory(fd)) {
        _close(fd);
        why = HostError::folder;
        return -1;
    }
    return fd;
}

// No named pipe lives among the files here.
int host_open_input_ahead(const char* name, HostError& why) { return host_open_input(name, why); }

int host_open_output(const char* name, bool append, HostError& why) {
    const wchar_t* wide = wide_path(name);
    why = HostError::missing;
    if (wide == nullptr) return -1;
    if (!append) {
        int fd = _wopen(wide, _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        why = fd >= 0 ? HostError::none : unless_folder(wide, host_error_of_errno(errno));
        return fd;
    }
    // A handle that may only append: the system puts every write at the end
    // as one piece, so runs appending at once do not overwrite each other (the
    // C runtime's _O_APPEND seeks first, and another run may write between).
    HANDLE h = CreateFileW(wide, FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = unless_folder(wide, error_of_system(GetLastError()));
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY);
    if (fd < 0) CloseHandle(h);
    why = fd >= 0 ? HostError::none : HostError::other;
    return fd;
}

HostError host_truncate(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_regular(fd, info)) return HostError::none;
    return _chsize(fd, 0) == 0 ? HostError::none : host_error_of_errno(errno);
}

// st_ino means nothing here; the volume serial number and the file index
// name a file whatever path or link led to it.
static HostFileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
    HostFileId id;
    id.kind = HostFileId::Kind::regular;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    id.size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return id;
}

HostFileId host_file_id(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    return is_regular(fd, info) ? id_of(info) : HostFileId{};
}

// A handle that may only ask what the file is, so nothing waiting on it
// takes it for a reader or writer.
static HANDLE open_to_look(const char* name) {
    const wchar_t* wide = wide_path(name);
    if (wide == nullptr) return INVALID_HANDLE_VALUE;
    return CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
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

HostError host_check_input(const char* name, HostFileId& id) {
    HANDLE h = open_to_look(name);
    if (h == INVALID_HANDLE_VALUE) return unless_folder(wide_path(name), error_of_system(GetLastError()));
    bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) {
        id = {};
        return HostError::none;
    }
    HostError why;
    int fd = host_open_input(name, why);
    if (fd < 0) return why;
    id = host_file_id(fd);
    _close(fd);
    return HostError::none;
}

// The last n bytes of a file of that size read into out through a handle
// of its own (whose file position nobody else uses); false when they cannot
// be read.
static bool read_tail(HANDLE reader, LONGLONG size, char* out, DWORD n) {
    DWORD got = 0;
    while (got < n) {
        OVERLAPPED at{};
        LONGLONG offset = size - n + got;
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD r = 0;
        if (!ReadFile(reader, out + got, n - got, &r, &at) || r == 0) return false;
        got += r;
    }
    return true;
}

long host_output_tail(int fd, const char* name, char* out, std::size_t room) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_regular(fd, info)) return 0;
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size)) return -1;
    if (size.QuadPart == 0) return 0;
    const DWORD n = static_cast<DWORD>(size.QuadPart < static_cast<LONGLONG>(room) ? size.QuadPart : static_cast<LONGLONG>(room));
    // Never through the output's own handle: a read moves its file position,
    // and wine then writes an appending handle there, not at the end.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE reader = ReOpenFile(h, GENERIC_READ, share, 0);
    if (reader == INVALID_HANDLE_VALUE && name != nullptr)
        if (const wchar_t* wide = wide_path(name))
            reader = CreateFileW(wide, GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    bool read = false;
    if (reader != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION same{};
        if (GetFileInformationByHandle(reader, &same) && host_same_id(id_of(same), id_of(info)))
            read = read_tail(reader, size.QuadPart, out, n);
        CloseHandle(reader);
    }
    return read ? static_cast<long>(n) : -1;
}

bool host_input_ready(int fd, int wait_ms) {
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_PIPE) return false;
    for (int waited = 0;; ++waited) {
        DWORD available = 0;
        if (!PeekNamedPipe(h, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available > 0) return true;
        if (waited >= wait_ms) return false;
        Sleep(1);
    }
}

bool host_stream_was_closed(int fd) {
    return fd >= HOST_STDIN && fd <= HOST_STDERR && closed_at_start[static_cast<std::size_t>(fd)];
}

long host_read(int fd, char* buffer, std::size_t size, HostError& why) {
    // _read takes an unsigned int count; a block is far smaller anyway.
    constexpr std::size_t most = 1u << 30;
    // A pipe whose writer has gone reads as its end here too.
    int n = _read(fd, buffer, static_cast<unsigned>(size < most ? size : most));
    if (n < 0) why = host_error_of_errno(errno);
    return n;
}

long host_read_at(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    constexpr std::size_t most = 1u << 30;
    // An offset given with each read: threads reading one handle at once do
    // not share a position.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    DWORD n = 0;
    if (ReadFile(h, buffer, static_cast<DWORD>(size < most ? size : most), &n, &at)) return static_cast<long>(n);
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    why = error_of_system(error);
    return -1;
}

int host_reader_of(int fd) {
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return fd;
    // Shared as _wopen shares an input: others may read and write it.
    HANDLE own = ReOpenFile(h, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
    if (own == INVALID_HANDLE_VALUE) return fd;
    int reader = _open_osfhandle(reinterpret_cast<intptr_t>(own), _O_RDONLY | _O_BINARY);
    if (reader < 0) {
        CloseHandle(own);
        return fd;
    }
    return reader;
}

void host_close_reader(int reader, int fd) {
    if (reader != fd && reader >= 0) _close(reader);
}

long long host_regular_size(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!is_regular(fd, info)) return -1;
    return static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

long long host_position(int fd) {
    // A pipe or a console has no position of its own.
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) return -1;
    const __int64 at = _lseeki64(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<long long>(at);
}

bool host_set_position(int fd, long long at) { return _lseeki64(fd, at, SEEK_SET) >= 0; }

int host_processors() {
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// The console's handler runs on a thread of its own and waits for the write
// under way whichever thread makes it: no thread holds anything off.
static unsigned __stdcall run_thread(void* thread) {
    const HostThread& t = *static_cast<const HostThread*>(thread);
    t.body(t.context);
    return 0;
}

bool host_start_thread(HostThread& thread, void (*body)(void*), void* context) {
    thread.body = body;
    thread.context = context;
    thread.handle = _beginthreadex(nullptr, 0, run_thread, &thread, 0, nullptr);
    return thread.handle != 0;
}

void host_join_thread(HostThread& thread) {
    const HANDLE h = reinterpret_cast<HANDLE>(thread.handle);
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
    thread.handle = 0;
}

// Writes every byte; no Ctrl-C ends the process meanwhile.
static HostError write_whole(int fd, const char* bytes, std::size_t size) {
    // There is no SIGPIPE: a pipe nobody reads fails the write like a full disk.
    constexpr std::size_t most = 1u << 30;
    while (size > 0) {
        int n = _write(fd, bytes, static_cast<unsigned>(size < most ? size : most));
        if (n < 0) return host_error_of_errno(errno);
        if (n == 0) return HostError::other;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return HostError::none;
}

// Between writes: a Ctrl-C that came during the last one ends the run now.
static HostError after_write(HostError result) {
    writing = 0;
    if (held != 0) ExitProcess(ENDED_BY_CTRL_C);
    return result;
}

HostError host_write(int fd, const char* bytes, std::size_t size) {
    writing = 1;
    return after_write(write_whole(fd, bytes, size));
}

// The C runtime writes from one place at a time.
HostError host_write_pieces(int fd, const HostPiece* pieces, int count) {
    writing = 1;
    HostError why = HostError::none;
    for (int i = 0; i < count && why == HostError::none; ++i) why = write_whole(fd, pieces[i].bytes, pieces[i].size);
    return after_write(why);
}

namespace {
// A console takes characters, not bytes: text is turned into them here, a
// piece at a time.
std::array<wchar_t, 8192> console_text;
}  // namespace

// How much of the text to convert at once: as much as fits, ended on a
// character boundary, so no character is cut between two pieces.
static std::size_t piece_of(const char* bytes, std::size_t size, TextEncoding encoding) {
    std::size_t n = size < console_text.size() ? size : console_text.size();
    if (n == size) return n;
    if (encoding == TextEncoding::utf8) {
        while (n > 0 && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
        return n;
    }
    // In CP932 only a walk from the start tells lead bytes from trail bytes.
    std::size_t end = 0;
    for (std::size_t i = 0; i < n;) {
        end = i;
        i += IsDBCSLeadByteEx(932, static_cast<BYTE>(bytes[i])) ? 2 : 1;
        if (i <= n) end = i;
    }
    return end;
}

static HostError write_text(int fd, const char* bytes, std::size_t size, TextEncoding encoding) {
    auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return write_whole(fd, bytes, size);
    const UINT code_page = encoding == TextEncoding::utf8 ? CP_UTF8 : 932;
    while (size > 0) {
        std::size_t piece = piece_of(bytes, size, encoding);
        if (piece == 0) piece = size < console_text.size() ? size : console_text.size();
        int n = MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(piece), console_text.data(),
                                    static_cast<int>(console_text.size()));
        if (n <= 0) return HostError::other;
        for (int done = 0; done < n;) {
            DWORD wrote = 0;
            if (!WriteConsoleW(h, console_text.data() + done, static_cast<DWORD>(n - done), &wrote, nullptr) || wrote == 0)
                return HostError::other;
            done += static_cast<int>(wrote);
        }
        bytes += piece;
        size -= piece;
    }
    return HostError::none;
}

HostError host_write_text(int fd, const char* bytes, std::size_t size, TextEncoding encoding) {
    writing = 1;
    return after_write(write_text(fd, bytes, size, encoding));
}

HostError host_write_text_pieces(int fd, const HostPiece* pieces, int count, TextEncoding encoding) {
    writing = 1;
    HostError why = HostError::none;
    for (int i = 0; i < count && why == HostError::none; ++i) why = write_text(fd, pieces[i].bytes, pieces[i].size, encoding);
    return after_write(why);
}

HostError host_close(int fd) { return _close(fd) == 0 ? HostError::none : host_error_of_errno(errno); }
