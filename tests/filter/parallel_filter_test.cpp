// The filter on several cores where the one-pass loop would meet the
// unexpected: a read that fails in a middle segment, reads that come back
// short, a file cut short or grown once it was measured. The ordinary cases are the model test's and FilterLog's, which
// run every input through both paths.
#include "filter/parallel_filter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "log_lines.h"
#include "support/cp932_reference.h"
#include "support/descriptors.h"
#include "support/files.h"
#include "textio/writer.h"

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

FilterSettings every_message() {
    FilterSettings every;  // -v with no criterion
    every.invert = true;
    return every;
}

Ran run_on_cores(const std::string& path, const std::string& out_path, std::size_t segment, HostReadAt read_at,
                 const FilterSettings& settings = every_message()) {
    int in = open_to_read(path);
    int out = create_to_write(out_path);
    parallel_shape = ParallelShape{segment, 4, read_at};
    Ran r;
    r.result = filter_log_in_parallel(in, out, settings, {});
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

// Short reads, as FUSE with direct I/O and some network file systems give:
// the first (or second) read at each offset of half what it asked, or every
// read that spans a multiple of short_step cut there (a segment's nominal
// start, or where its look-back begins). A segment's start is looked for
// twice, by the segment and by the one before it, in either order.
std::mutex short_lock;
std::map<long long, int> reads_at;
int short_read = 0;
long halved_once(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    std::unique_lock<std::mutex> l(short_lock);
    const bool cut = reads_at[offset]++ == short_read && size > 1;
    l.unlock();
    return host_read_at(fd, buffer, cut ? size / 2 : size, offset, why);
}
std::atomic<long long> short_step{0};
std::atomic<long long> short_shift{0};
long cut_at_steps(int fd, char* buffer, std::size_t size, long long offset, HostError& why) {
    const long long step = short_step.load(), shift = short_shift.load();
    const long long next = ((offset - shift) / step + 1) * step + shift;
    const long long end = offset + static_cast<long long>(size);
    return host_read_at(fd, buffer, next < end ? static_cast<std::size_t>(next - offset) : size, offset, why);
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

// -8: half-width katakana and bytes without a character take three bytes of
// UTF-8 each, more than a slot has room for once a job is more than about
// half the slot: the job is handed over in parts, a put cut between two of
// them, and a character cut there joined as one stream converts it. Lines
// of each length and start put the cut on every byte of the pattern.
TEST(ParallelFilter, Utf8OutgrowsItsRoom) {
    const std::string dir = scratch_dir();
    writer_set_encoding(TextEncoding::utf8);
    for (const std::string start : {"", "a", "ab"}) {
        for (std::size_t pairs : {33, 34}) {
            std::string line = start;
            for (std::size_t k = 0; k < pairs; ++k) line += "\xB1\x82\xA0";  // ｱ, a pair
            line += "\xFF\n";
            std::string log;
            while (log.size() < 900 * 1024) log += line;
            write_file(dir + "/in.log", log);
            Ran r = run_on_cores(dir + "/in.log", dir + "/out.log", 0, host_read_at);
            EXPECT_FALSE(r.result.read_failed || r.result.write_failed);
            EXPECT_TRUE(r.out == reference_stream_utf8(log)) << "lines of " << line.size() << " bytes";
        }
    }
    writer_set_encoding(TextEncoding::cp932);
}

// A short read is no end of the file: the rest is read on, under -t (whose
// segment starts look back a line) and without, and the output is the
// one-pass output byte for byte.
TEST(ParallelFilter, ShortReadsReadOn) {
    const std::string dir = scratch_dir();
    write_file(dir + "/in.log", many_messages(400));
    FilterSettings titles;  // -t: every header's title block, none selected
    titles.titles_always = true;
    for (const FilterSettings& settings : {every_message(), titles}) {
        const int in = open_to_read(dir + "/in.log");
        const int out = create_to_write(dir + "/one-pass.log");
        filter_log(in, out, settings);
        close_fd(in);
        close_fd(out);
        const std::string one_pass = read_file(dir + "/one-pass.log");
        ASSERT_FALSE(one_pass.empty());
        for (std::size_t segment : {700, 4096}) {
            const std::string shape = std::string(settings.titles_always ? "-t" : "-v") + ", segments of " +
                                      std::to_string(segment);
            for (int which : {0, 1}) {
                reads_at.clear();
                short_read = which;
                Ran r = run_on_cores(dir + "/in.log", dir + "/out.log", segment, halved_once, settings);
                EXPECT_FALSE(r.result.read_failed);
                EXPECT_TRUE(r.out == one_pass) << shape << ", read " << which << " at each offset halved: "
                                               << r.out.size() << " bytes of " << one_pass.size();
            }
            // Cut where a segment nominally starts, just after, and where
            // the look-back before a start under -t begins.
            for (long long shift : {0, 1, -1024, -1023}) {
                short_step = static_cast<long long>(segment);
                short_shift = shift;
                Ran r = run_on_cores(dir + "/in.log", dir + "/out.log", segment, cut_at_steps, settings);
                EXPECT_FALSE(r.result.read_failed);
                EXPECT_TRUE(r.out == one_pass) << shape << ", reads cut at segment starts " << shift;
            }
        }
    }
}

// A log that starts part-way into the file (standard input whose descriptor
// was moved on): the segments are cut from there, under -t and without, the
// output is that of one pass from there, and the descriptor is not moved.
TEST(ParallelFilter, ALogThatStartsPartWayIn) {
    const std::string dir = scratch_dir();
    const std::string log = many_messages(400);
    write_file(dir + "/in.log", log);
    FilterSettings titles;
    titles.titles_always = true;
    const long long line_start = static_cast<long long>(log.find('\n', log.size() / 3) + 1);
    for (const FilterSettings& settings : {every_message(), titles}) {
        for (long long from : {1LL, 1000LL, line_start, 4095LL, static_cast<long long>(log.size()) - 5}) {
            int in = open_to_read(dir + "/in.log");
            int out = create_to_write(dir + "/one-pass.log");
            ASSERT_TRUE(host_set_position(in, from));
            filter_log(in, out, settings);
            close_fd(out);
            const std::string one_pass = read_file(dir + "/one-pass.log");
            for (std::size_t segment : {700, 4096}) {
                SCOPED_TRACE(std::string(settings.titles_always ? "-t" : "-v") + ", from " + std::to_string(from) +
                             ", segments of " + std::to_string(segment));
                ASSERT_TRUE(host_set_position(in, from));
                out = create_to_write(dir + "/out.log");
                parallel_shape = ParallelShape{segment, 4};
                const FilterResult result = filter_log_in_parallel(in, out, settings, {}, from);
                parallel_shape = ParallelShape{};
                close_fd(out);
                EXPECT_FALSE(result.read_failed);
                EXPECT_TRUE(read_file(dir + "/out.log") == one_pass);
                EXPECT_EQ(host_position(in), from);
            }
            close_fd(in);
        }
    }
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
