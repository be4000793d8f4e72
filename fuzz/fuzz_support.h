// Small pieces the fuzz targets share.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// A file in memory holding bytes, positioned at its start.
inline int memory_file(std::string_view bytes) {
    int fd = memfd_create("fuzz", 0);
    if (fd < 0) std::abort();
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) std::abort();
        done += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Every byte of a descriptor, from its start.
inline std::string contents(int fd) {
    std::string s;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
    return s;
}

// The lowest free descriptor: a run must leave it where it found it.
inline int lowest_free_descriptor() {
    int fd = dup(0);
    close(fd);
    return fd;
}

// Reports a wrong result and stops, so libFuzzer keeps the input.
[[noreturn]] inline void wrong(const std::string& what) {
    std::fprintf(stderr, "\n== wrong result: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
