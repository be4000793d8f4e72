#include "host/host.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <clocale>
#include <initializer_list>
#include <thread>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "host/host_errno.h"

bool host_arguments_are_utf8() { return false; }

bool host_takes_dos_switches() { return false; }

bool host_expand_wildcards(char* const* names, int count, char* const*& expanded, int& expanded_count, const char*&) {
    expanded = names;
    expanded_count = count;
    return true;
}

namespace {
// The standard streams that were closed when the program started.
std::array<bool, 3> closed_at_start{};

// A signal that ends the run waits while a write is under way, so that the
// output never ends inside a line: held is the one that came.
volatile std::sig_atomic_t writing = 0;
volatile std::sig_atomic_t held = 0;

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

bool error_is_terminal = false;
bool error_takes_utf8 = false;

// The character set of the locale the user set, asked and then left: the
// rest of the program runs in the C locale whatever the user's is.
bool user_locale_is_utf8() {
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const char* codeset = nl_langinfo(CODESET);
    const bool utf8 = codeset != nullptr && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
    std::setlocale(LC_CTYPE, "C");
    return utf8;
}

// Ends the process by the signal itself, so that the shell sees it as ever.
void end_by(int sig) {
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void hold_or_end(int sig) {
    if (writing) held = sig;
    else end_by(sig);
}
}  // namespace

void host_start() {
    // A closed standard stream's number would go to the next file opened, and
    // messages or output would land in it: the null device takes its place,
    // and the stream is remembered as closed.
    for (int fd = HOST_STDIN; fd <= HOST_STDERR; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        closed_at_start[static_cast<std::size_t>(fd)] = true;
        int null = open("/dev/null", fd == HOST_STDIN ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) close(null);
    }
    error_is_terminal = isatty(HOST_STDERR) == 1;
    error_takes_utf8 = error_is_terminal && user_locale_is_utf8();
    // Past a file-size limit a write must fail and be reported, not end the
    // process unseen.
    signal(SIGXFSZ, SIG_IGN);
    // Signals the shell left ignored (a background job's SIGINT) stay so.
    for (int sig : ENDING_SIGNALS) {
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) != 0 || was.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = hold_or_end;
        sigemptyset(&act.sa_mask);
        for (int other : ENDING_SIGNALS) sigaddset(&act.sa_mask, other);
        // No SA_RESTART: a write waiting on a stopped reader must come back
        // and let the held signal end the run.
        act.sa_flags = 0;
        sigaction(sig, &act, nullptr);
    }
}

bool host_error_is_terminal() { return error_is_terminal; }

bool host_error_terminal_takes_utf8() { return error_takes_utf8; }

bool host_stream_was_closed(int fd) {
    return fd >= HOST_STDIN && fd <= HOST_STDERR && closed_at_start[static_cast<std::size_t>(fd)];
}

// A descriptor someone made non-blocking answers EAGAIN instead of waiting;
// wait here until it is ready, as a blocking one would.
static void wait_until_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

static bool is_directory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

static int open_input(const char* name, int flags, HostError& why) {
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    why = fd < 0 ? host_error_of_errno(errno) : HostError::none;
    // open(2) accepts a directory for reading; as a log it cannot be read.
    if (fd >= 0 && is_directory(fd)) {
        close(fd);
        why = HostError::folder;
        return -1;
    }
    return fd;
}

int host_open_input(const char* name, HostError& why) { return open_input(name, 0, why); }

// O_NONBLOCK does nothing to a regular file's reads.
int host_open_input_ahead(const char* name, HostError& why) { return open_input(name, O_NONBLOCK, why); }

static int open_retrying(const char* name, int flags) {
    int fd;
    do {
        fd = open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int host_open_output(const char* name, bool append, HostError& why) {
    const int flags = O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0);
    // A regular file (or a new one) is opened so that the same descriptor
    // can read its tail; write-only only where reading is denied. A pipe or
    // device keeps its write-only open: read-write would make the program a
    // reader of its own output pipe.
    struct stat st {};
    const bool regular = stat(name, &st) != 0 || S_ISREG(st.st_mode);
    int fd = regular ? open_retrying(name, O_RDWR | flags) : -1;
    if (fd < 0 && (!regular || errno == EACCES || errno == EPERM)) fd = open_retrying(name, O_WRONLY | flags);
    why = fd < 0 ? host_error_of_errno(errno) : HostError::none;
    return fd;
}

HostError host_truncate(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return host_error_of_errno(errno);
    // An empty file stays as it is: ext4 takes truncating a file to nothing
    // for a rewrite in place, and at its close writes back all that was
    // written since, which the run would wait for.
    if (!S_ISREG(st.st_mode) || st.st_size == 0) return HostError::none;
    return ftruncate(fd, 0) == 0 ? HostError::none : host_error_of_errno(errno);
}

static HostFileId id_of(const struct stat& st) {
    HostFileId id;
    id.kind = S_ISREG(st.st_mode)    ? HostFileId::Kind::regular
              : S_ISFIFO(st.st_mode) ? HostFileId::Kind::pipe
                                     : HostFileId::Kind::none;
    if (id.kind != HostFileId::Kind::none) {
        id.volume = static_cast<unsigned long long>(st.st_dev);
        id.index = static_cast<unsigned long long>(st.st_ino);
    }
    if (id.kind == HostFileId::Kind::regular) id.size = static_cast<long long>(st.st_size);
    return id;
}

HostFileId host_file_id(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? id_of(st) : HostFileId{};
}

HostFileId host_file_id_of(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? id_of(st) : HostFileId{};
}

HostError host_check_input(const char* name, HostFileId& id) {
    struct stat st {};
    if (stat(name, &st) != 0) return host_error_of_errno(errno);
    if (S_ISDIR(st.st_mode)) return HostError::folder;
    id = id_of(st);
    // Asked of the system, with the rights an open would have, rather than
    // by opening: thousands of opens and closes on several threads queue on
    // the process's table of descriptors (a check of 10,000 logs took five
    // times as long), and a name checked takes no descriptor. What only an
    // open finds out is said when the log is opened in its turn.
    if (faccessat(AT_FDCWD, name, R_OK, AT_EACCESS) == 0) return HostError::none;
    return host_error_of_errno(errno);
}

// The last n bytes of a regular file of that size read into out through
// fd; false when they cannot be read.
static bool read_tail(int fd, off_t size, char* out, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = pread(fd, out + got, n - got, size - static_cast<off_t>(n) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

long host_output_tail(int fd, const char* name, char* out, std::size_t room) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return 0;
    const std::size_t n = st.st_size < static_cast<off_t>(room) ? static_cast<std::size_t>(st.st_size) : room;
    bool read = read_tail(fd, st.st_size, out, n);
    if (!read) {
        // Opened for writing only. /proc reaches the very file the
        // descriptor holds, standard output included; the name, the file
        // it names now, which must be the same one.
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        for (const char* look : {static_cast<const char*>(path), name}) {
            if (look == nullptr || read) continue;
            int reader = open(look, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (reader < 0) continue;
            if (host_same_file(fd, reader)) read = read_tail(reader, st.st_size, out, n);
            close(reader);
        }
    }
    return read ? static_cast<long>(n) : -1;
}

bool host_input_ready(int fd, int wait_ms) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        int n = poll(&p, 1, wait_ms);
        if (n >= 0) return n > 0;
        if (errno != EINTR) return false;
    }
}

long host_read(int fd, char* buffer, std::size_t size, HostError& why) {
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(fd, POLLIN);
        } else if (errno != EINTR) {
            why = host_error_of_errno(errno);
            return -1;
        }
    }
}

long host_read_at(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    for (;;) {
        ssize_t n = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) {
            why = host_error_of_errno(errno);
            return -1;
        }
    }
}

// pread keeps no position: threads share a descriptor freely.
int host_reader_of(int fd) { return fd; }

void host_close_reader(int reader, int fd) {
    if (reader != fd && reader >= 0) host_close(reader);
}

long long host_regular_size(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1;
}

long long host_position(int fd) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : static_cast<long long>(at);
}

bool host_set_position(int fd, long long at) { return lseek(fd, static_cast<off_t>(at), SEEK_SET) >= 0; }

int host_processors() {
#ifdef __linux__
    // taskset, cgroups' cpusets and the like leave the process fewer
    // processors than the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

static_assert(sizeof(pthread_t) <= sizeof(HostThread::handle));

static void* run_thread(void* thread) {
    const HostThread& t = *static_cast<const HostThread*>(thread);
    t.body(t.context);
    return nullptr;
}

bool host_start_thread(HostThread& thread, void (*body)(void*), void* context) {
    thread.body = body;
    thread.context = context;
    // A thread starts with the signals its maker holds.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int sig : ENDING_SIGNALS) sigaddset(&ending, sig);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    pthread_t id{};
    const bool started = pthread_create(&id, nullptr, run_thread, &thread) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (started) std::memcpy(&thread.handle, &id, sizeof id);
    return started;
}

void host_join_thread(HostThread& thread) {
    pthread_t id{};
    std::memcpy(&id, &thread.handle, sizeof id);
    pthread_join(id, nullptr);
    thread.handle = 0;
}

// A signal held during a write that would now wait on a reader that has
// stopped (a pipe, a terminal) ends the run: only a regular file is sure to
// take the rest, and a write there is what must not be torn.
static void end_if_held_and_waiting(int fd) {
    struct stat st {};
    if (held && !(fstat(fd, &st) == 0 && S_ISREG(st.st_mode))) end_by(held);
}

// Writes every byte of the pieces, while a signal that ends the run is held.
static HostError write_all(int fd, iovec* piece, int count) {
    HostError result = HostError::none;
    int at = 0;
    while (at < count && piece[at].iov_len == 0) ++at;
    while (at < count) {
        ssize_t n = writev(fd, piece + at, count - at);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                end_if_held_and_waiting(fd);
                wait_until_ready(fd, POLLOUT);
            } else if (errno == EINTR) {
                end_if_held_and_waiting(fd);
            } else {
                result = host_error_of_errno(errno);
                break;
            }
            continue;
        }
        // What went: whole pieces, then part of the next.
        auto left = static_cast<std::size_t>(n);
        for (; at < count && left >= piece[at].iov_len; ++at) left -= piece[at].iov_len;
        if (at < count) {
            piece[at].iov_base = static_cast<char*>(piece[at].iov_base) + left;
            piece[at].iov_len -= left;
            end_if_held_and_waiting(fd);
        }
    }
    writing = 0;
    // Between writes: a signal that came during this one ends the run now.
    if (held) end_by(held);
    return result;
}

HostError host_write(int fd, const char* bytes, std::size_t size) {
    iovec piece{const_cast<char*>(bytes), size};
    writing = 1;
    return write_all(fd, &piece, 1);
}

HostError host_write_pieces(int fd, const HostPiece* pieces, int count) {
    std::array<iovec, HOST_MOST_PIECES> piece{};
    for (int i = 0; i < count; ++i)
        piece[static_cast<std::size_t>(i)] = {const_cast<char*>(pieces[i].bytes), pieces[i].size};
    writing = 1;
    return write_all(fd, piece.data(), count);
}

// A terminal here takes the bytes as they are, in its own encoding.
HostError host_write_text(int fd, const char* bytes, std::size_t size, TextEncoding) {
    return host_write(fd, bytes, size);
}

HostError host_write_text_pieces(int fd, const HostPiece* pieces, int count, TextEncoding) {
    return host_write_pieces(fd, pieces, count);
}

HostError host_close(int fd) {
    // After close(2) fails with EINTR the descriptor is gone on Linux; retrying
    // could close someone else's, so the first answer stands.
    return close(fd) == 0 || errno == EINTR ? HostError::none : host_error_of_errno(errno);
}
