#include "textio/host.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

bool host_arguments_are_utf8() { return false; }

bool host_expand_wildcards(char* const* names, int count, char* const*& expanded, int& expanded_count, const char*&) {
    expanded = names;
    expanded_count = count;
    return true;
}

void host_start() {
    // A closed standard stream's number would go to the next file opened, and
    // messages or output would land in it: the null device takes its place.
    for (int fd = HOST_STDIN; fd <= HOST_STDERR; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        int null = open("/dev/null", fd == HOST_STDIN ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) close(null);
    }
    // Past a file-size limit a write must fail and be reported, not end the
    // process unseen.
    signal(SIGXFSZ, SIG_IGN);
}

// A descriptor someone made non-blocking answers EAGAIN instead of waiting;
// wait here until it is ready, as a blocking one would.
static void wait_until_ready(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

static HostError error_of(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return HostError::missing;
    case EISDIR: return HostError::folder;
    case EACCES:
    case EPERM: return HostError::denied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return HostError::disk_full;
    default: return HostError::other;
    }
}

static bool is_directory(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

int host_open_input(const char* name, HostError& why) {
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    why = fd < 0 ? error_of(errno) : HostError::none;
    // open(2) accepts a directory for reading; as a log it cannot be read.
    if (fd >= 0 && is_directory(fd)) {
        close(fd);
        why = HostError::folder;
        return -1;
    }
    return fd;
}

int host_open_output(const char* name, bool append, HostError& why) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : 0);
    int fd;
    do {
        fd = open(name, flags, 0666);
    } while (fd < 0 && errno == EINTR);
    why = fd < 0 ? error_of(errno) : HostError::none;
    return fd;
}

HostError host_truncate(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return error_of(errno);
    if (!S_ISREG(st.st_mode)) return HostError::none;
    return ftruncate(fd, 0) == 0 ? HostError::none : error_of(errno);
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
    return id;
}

bool host_same_id(const HostFileId& a, const HostFileId& b) {
    return a.kind != HostFileId::Kind::none && a.kind == b.kind && a.volume == b.volume && a.index == b.index;
}

HostFileId host_file_id(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 ? id_of(st) : HostFileId{};
}

HostFileId host_file_id_of(const char* name) {
    struct stat st {};
    return stat(name, &st) == 0 ? id_of(st) : HostFileId{};
}

bool host_same_file(int a, int b) { return host_same_id(host_file_id(a), host_file_id(b)); }

HostError host_check_input(const char* name, HostFileId& id) {
    struct stat st {};
    if (stat(name, &st) != 0) return error_of(errno);
    if (S_ISDIR(st.st_mode)) return HostError::folder;
    id = id_of(st);
    if (id.kind != HostFileId::Kind::regular) return access(name, R_OK) == 0 ? HostError::none : error_of(errno);
    HostError why;
    int fd = host_open_input(name, why);
    if (fd >= 0) host_close(fd);
    return why;
}

// The last byte of a regular file, read where it lies; -1 when it cannot be.
static int last_byte(int fd, off_t size) {
    unsigned char c = 0;
    ssize_t n;
    do {
        n = pread(fd, &c, 1, size - 1);
    } while (n < 0 && errno == EINTR);
    return n == 1 ? c : -1;
}

bool host_ends_with_ctrl_z(int fd, const char* name) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
    int last = last_byte(fd, st.st_size);
    if (last < 0) {
        // Opened for writing only. /proc reaches the very file the
        // descriptor holds, standard output included; the name, the file
        // it names now, which must be the same one.
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        for (const char* look : {static_cast<const char*>(path), name}) {
            if (look == nullptr || last >= 0) continue;
            int reader = open(look, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (reader < 0) continue;
            if (host_same_file(fd, reader)) last = last_byte(reader, st.st_size);
            close(reader);
        }
    }
    return last == 0x1A;
}

long host_read(int fd, char* buffer, std::size_t size, HostError& why) {
    for (;;) {
        ssize_t n = read(fd, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_until_ready(fd, POLLIN);
        } else if (errno != EINTR) {
            why = error_of(errno);
            return -1;
        }
    }
}

HostError host_write(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) wait_until_ready(fd, POLLOUT);
            else if (errno != EINTR) return error_of(errno);
            continue;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return HostError::none;
}

// A terminal here takes the bytes as they are, in its own encoding.
HostError host_write_text(int fd, const char* bytes, std::size_t size, TextEncoding) {
    return host_write(fd, bytes, size);
}

HostError host_close(int fd) {
    // After close(2) fails with EINTR the descriptor is gone on Linux; retrying
    // could close someone else's, so the first answer stands.
    return close(fd) == 0 || errno == EINTR ? HostError::none : error_of(errno);
}
