// The filter on several cores where the one-pass loop would meet the
// unexpected: a read that fails in a middle segment, a file cut short or
// grown once it was measured. The ordinary cases are the model test's and FilterLog's, which
// run every input through both paths.
#include "filter/parallel_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "log_lines.h"
#include "support/descriptors.h"
#include "support/files.h"

namespace {

// A log of many short messages, CR LF and LF, written back whole under -v.
std::string many_messages(int count) {
    std::string log;
    for (int i = 0; i < count; ++i) {
        log += room3_header("ABC0" + std::to_string(1000 + i), "山田太郎", "会議") + (i % 3 == 0 ? "\r\n" : "\n");
        log += std::string(static_cast<std::size_t>(i * 13 % 300), 'a') + "\n";
    }
    return log;
}

struct Ran {
    std::string out;
    FilterResult result;
};

Ran run_on_cores(const std::string& path, const std::string& out_path, std::size_t segment, HostReadAt read_at) {
    int in = open_to_read(path);
    int out = create_to_write(out_path);
    parallel_shape = ParallelShape{segment, 4, read_at};
    FilterSettings every;  // -v with no criterion
    every.invert = true;
    Ran r;
    r.result = filter_log_in_parallel(in, out, every, {});
    parallel_shape = ParallelShape{};
    close_fd(in);
    close_fd(out);
    r.out = read_file(out_path);
    return r;
}

// What the read hooks below act on; one test at a time.
std::atomic<long long> fault_at{-1};
std::atomic<bool> changed{false};
std::string changed_path;
std::uintmax_t changed_size = 0;

long failing_at(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    const long long at = fault_at.load();
    if (offset <= at && at < offset + static_cast<long long>(size)) {
        why = HostError::other;
        return -1;
    }
    return host_read_at(fd, buffer, size, offset, why);
}

// Cuts the file to changed_size, or grows it to that with more lines.
void change_file() {
    const std::uintmax_t now = std::filesystem::file_size(changed_path);
    if (changed_size < now) {
        std::filesystem::resize_file(changed_path, changed_size);
    } else {
        std::string more;
        while (now + more.size() < changed_size) more += "more\n";
        write_file(changed_path, read_file(changed_path) + more);
    }
}

// Changes the file once, at the first read at or past fault_at: before any
// read when that is 0, else once that read has read, so that the readers
// of a run see it before and after. No read runs while it changes: a read
// that races a truncation may be handed zeros where the bytes were (seen
// on Linux about once in a hundred runs), which would be the one-pass
// reader's input as much as this one's.
std::mutex change_lock;
long changing_at(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    std::lock_guard<std::mutex> l(change_lock);
    const long long at = fault_at.load();
    const bool now = offset >= at && !changed.exchange(true);
    if (now && at == 0) change_file();
    const long n = host_read_at(fd, buffer, size, offset, why);
    if (now && at > 0) change_file();
    return n;
}

TEST(ParallelFilter, ReadFailureInAMiddleSegment) {
    const std::string dir = scratch_dir();
    const std::string log = many_messages(400);
    write_file(dir + "/in.log", log);
    for (std::size_t segment : {1, 700, 4096}) {
        for (long long at : {static_cast<long long>(log.size() / 2), static_cast<long long>(log.size() / 3) + 1}) {
            fault_at = at;
            Ran r = run_on_cores(dir + "/in.log", dir + "/out.log", segment, failing_at);
            EXPECT_TRUE(r.result.read_failed) << "segments of " << segment << ", failing at " << at;
            // Everything before the failure, up to a segment and a read's
            // worth of lines before it, and nothing after.
            ASSERT_LE(r.out.size(), static_cast<std::size_t>(at));
            EXPECT_TRUE(log.compare(0, r.out.size(), r.out) == 0) << "segments of " << segment;
            EXPECT_GE(r.out.size() + 2 * segment + 2 * 1024 + 1024, static_cast<std::size_t>(at));
        }
    }
    fault_at = -1;
}

// Cut short or grown once a read has begun, at any point: the run ends,
// with a prefix of the log. Cut or grown after it was measured but before
// it is read, it is read as the one-pass loop reads what is there.
TEST(ParallelFilter, FileChangedWhileRead) {
    const std::string dir = scratch_dir();
    const std::string log = many_messages(300);
    changed_path = dir + "/in.log";
    for (std::size_t size : {log.size() / 2 + 7, log.size() / 5, std::size_t{0}, log.size() + 5000}) {
        for (long long at = 0; at < static_cast<long long>(log.size()); at += static_cast<long long>(log.size() / 24)) {
            write_file(changed_path, log);
            changed_size = size;
            changed = false;
            fault_at = at;
            Ran r = run_on_cores(changed_path, dir + "/out.log", 512, changing_at);
            EXPECT_FALSE(r.result.read_failed);
            const std::string now = read_file(changed_path);
            const std::string& longer = now.size() > log.size() ? now : log;
            EXPECT_TRUE(longer.compare(0, r.out.size(), r.out) == 0) << "changed to " << size << " bytes at " << at;
            if (at == 0) {
                EXPECT_TRUE(r.out == now) << "changed to " << size << " bytes";
            }
        }
    }
    fault_at = -1;
}

}  // namespace
