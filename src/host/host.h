// The operating system, seen through plain file descriptors. Everything is
// read and written as raw bytes: the layers above alone decide what CR LF
// and Ctrl-Z mean, so the program behaves the same on every host.
#pragma once

#include <cstddef>
#include <cstdint>

#include "encoding/text_encoding.h"

inline constexpr int HOST_STDIN = 0;
inline constexpr int HOST_STDOUT = 1;
inline constexpr int HOST_STDERR = 2;

// What kept the system from opening, reading or writing a file, told apart
// as far as a user can act on it.
enum class HostError {
    none,
    missing,    // no such file, or a folder on its path is missing
    folder,     // it is a folder
    denied,     // access is denied
    disk_full,  // no space left on the device
    too_many_open,  // the process holds as many files open as it may
    other,
};

// Puts the standard streams into the state the rest of the program expects,
// and holds off the signals that end a run (interrupt, terminate, hang-up)
// while a write is under way, so that an output never ends inside a line:
// they take effect between writes, and the process ends by them as ever.
void host_start();

// Whether standard error is a terminal (a console on Windows), as it was
// when the run started: a person reads the messages there, not a script.
bool host_error_is_terminal();

// Whether that terminal wants its text in UTF-8 rather than the catalogue's
// CP932 bytes: on POSIX, the character set of the locale the user set. A
// Windows console takes characters whatever their encoding, so never there.
bool host_error_terminal_takes_utf8();

// Whether the command line reaches the program as UTF-8 (where the system
// holds it as Unicode) rather than as the bytes that were typed.
bool host_arguments_are_utf8();

// Whether users of the system type switches as DOS had them (Windows):
// "/?" asks a program for its help, and "/" with one character is a switch.
bool host_takes_dos_switches();

// The InFILEs of a run that reads many logs, as the user meant them. Where
// the shell leaves wildcards to the program (Windows), a name any part of
// which holds "*" or "?" stands for what it fits, as dir shows it: each such
// part in turn, folders for an inner part and regular files for the last,
// each level sorted by name without regard to case; one that fits nothing
// stays as typed.
// Elsewhere the shell has expanded them, and the names come back as given.
// False, with expanded left as given, when the names found outgrow the room
// kept for them; failed then names the argument.
bool host_expand_wildcards(char* const* names, int count, char* const*& expanded, int& expanded_count,
                           const char*& failed);

// Whether a file name on the command line is "-", which stands for the
// standard stream in its place; a file of that name is reached as "./-".
inline bool host_names_standard_stream(const char* name) { return name[0] == '-' && name[1] == '\0'; }

// A file opened for reading, or -1 when it cannot be opened or is a
// directory, with why.
int host_open_input(const char* name, HostError& why);
// As host_open_input, for a file opened ahead of its turn that was a regular
// file when looked at: a named pipe put in its place is opened without
// waiting for a writer, so that the caller sees what it is and leaves it to
// its turn.
int host_open_input_ahead(const char* name, HostError& why);

// A file opened for writing, created when missing but never truncated here:
// the caller first makes sure it is not the input. A regular file is opened
// so that the descriptor can read its tail too, where the system allows it.
// -1 on failure, with why.
int host_open_output(const char* name, bool append, HostError& why);

// Empties a regular file opened by host_open_output; anything else (a device,
// a pipe) is left as it is.
HostError host_truncate(int fd);

// What names a file whatever path or link leads to it, for the files that
// reading into themselves would empty, grow without end or hang on: regular
// files and named pipes. Anything else (a device, a terminal) has none.
struct HostFileId {
    enum class Kind { none, regular, pipe };
    Kind kind = Kind::none;
    unsigned long long volume = 0, index = 0;
    long long size = -1;  // a regular file's bytes
};

// Whether both are one and the same regular file or pipe.
inline bool host_same_id(const HostFileId& a, const HostFileId& b) {
    return a.kind != HostFileId::Kind::none && a.kind == b.kind && a.volume == b.volume && a.index == b.index;
}
HostFileId host_file_id(int fd);
// The file the name leads to; none when there is no such file.
HostFileId host_file_id_of(const char* name);

// Whether both descriptors are one and the same regular file or pipe.
inline bool host_same_file(int a, int b) { return host_same_id(host_file_id(a), host_file_id(b)); }

// Whether the name can be opened as an input (it exists, may be read and is
// no directory), and which file it is, or why not. Nothing is opened on
// POSIX (a pipe's writer would take that open for the reader's); on Windows
// a regular file is.
HostError host_check_input(const char* name, HostFileId& id);

// The last bytes of an output, for the caller to read what its end says:
// at most room of them (all of a smaller file) into out. Read through fd
// where it may be read, else through a second descriptor onto the same file
// (by /proc, or by the name when given). Answers the bytes read: 0 for
// anything but a non-empty regular file, -1 for one whose tail no way reads.
long host_output_tail(int fd, const char* name, char* out, std::size_t room);

// Whether input waits to be read at fd, or comes within wait_ms.
bool host_input_ready(int fd, int wait_ms);

// Whether the standard stream fd was closed when the program started (it
// holds the null device since).
bool host_stream_was_closed(int fd);

// Bytes read (at most size), 0 at the end of the input, -1 on failure, with why.
long host_read(int fd, char* buffer, std::size_t size, HostError& why);

// The same from a regular file at offset, which neither uses nor moves the
// descriptor's position: several threads may read one file at once.
long host_read_at(int fd, char* buffer, std::size_t size, long long offset, HostError& why);
using HostReadAt = long (*)(int fd, char* buffer, std::size_t size, long long offset, HostError& why);

// A descriptor of the thread's own onto the regular file open at fd, for a
// thread that reads it by position beside others: Windows runs the
// synchronous reads of one file object one at a time, so each reader takes
// a handle of its own (ReOpenFile). Elsewhere one descriptor serves them
// all, and it is fd itself; so it is where no other can be had.
int host_reader_of(int fd);
// Closes what host_reader_of gave, unless it is fd itself.
void host_close_reader(int reader, int fd);

// The size of a regular file, or -1 for anything else.
long long host_regular_size(int fd);

// The descriptor's own position (where its next read starts), or -1 where
// it has none (a pipe, a terminal); and setting it, false where it cannot be.
long long host_position(int fd);
bool host_set_position(int fd, long long at);

// The processors this process may run on, at least 1.
int host_processors();

// A thread of the program's own. It takes none of the signals that end a
// run: those stay with the thread that writes, so that a write of its that
// waits comes back for them (host_start). A system that will start no more
// threads (a process limit) answers false, and the caller goes on without.
struct HostThread {
    void (*body)(void*) = nullptr;
    void* context = nullptr;
    std::uintptr_t handle = 0;
};
bool host_start_thread(HostThread& thread, void (*body)(void*), void* context);
using HostStartThread = bool (*)(HostThread& thread, void (*body)(void*), void* context);
// Waits for a started thread to end.
void host_join_thread(HostThread& thread);

// Writes all the bytes, or answers why not.
HostError host_write(int fd, const char* bytes, std::size_t size);

// Bytes to write that lie in one place.
struct HostPiece {
    const char* bytes = nullptr;
    std::size_t size = 0;
};
inline constexpr int HOST_MOST_PIECES = 16;

// Writes the pieces (at most HOST_MOST_PIECES) one after the other, as one
// write where the system has one for bytes in many places (writev), so that
// an output opened for appending takes them all at once; or answers why not.
HostError host_write_pieces(int fd, const HostPiece* pieces, int count);

// Writes text in that encoding: to a console as characters, where the
// system has a console that takes them (Windows), and as the bytes anywhere
// else. The text ends on a character boundary.
HostError host_write_text(int fd, const char* bytes, std::size_t size, TextEncoding encoding);
// The same for text in pieces (at most HOST_MOST_PIECES), each ending on a
// character boundary: one write where host_write_pieces makes one.
HostError host_write_text_pieces(int fd, const HostPiece* pieces, int count, TextEncoding encoding);

// The last write can reach the system and the close still fail.
HostError host_close(int fd);
