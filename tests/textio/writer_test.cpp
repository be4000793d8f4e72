// The writer on a real file: its bytes unchanged by default, and converted to
// UTF-8 as one stream when asked, however the stream is cut into puts.
#include "textio/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cp932_reference.h"
#include "support/descriptors.h"
#include "support/files.h"
#include "support/sjis.h"
#include "textio/same_bytes.h"

namespace {

// Puts the pieces and flushes, into a file read back.
std::string written(const std::vector<std::string_view>& pieces, TextEncoding encoding) {
    const std::string path = scratch_dir() + "/out";
    int fd = create_to_write(path);
    EXPECT_GE(fd, 0);
    writer_set_encoding(encoding);
    writer_open(fd);
    for (std::string_view piece : pieces) writer_put(piece);
    EXPECT_TRUE(writer_flush());
    writer_set_encoding(TextEncoding::cp932);
    close_fd(fd);
    return read_file(path);
}

// A log far longer than the writer's buffers, its lines of many sizes.
std::string long_log() {
    const std::string lines[] = {sjis("00001/00003 ABC01234  ぴよこ           春の新作ゲームについて\r\n"),
                                 sjis("　皆さんこんばんは、ぴよこです。ｱｲｳ\r\n"), "plain ASCII text\n", "\r\n"};
    std::string log;
    for (int i = 0; log.size() < 600 * 1024; ++i) log += lines[i % 4];
    return log;
}

// Cuts at positions that fall in and between characters: in place, so that
// neighbouring pieces lie one after the other in memory, or each copied into
// apart with a byte between it and the next.
std::vector<std::string_view> cut(const std::string& bytes, std::size_t size, std::string* apart) {
    if (apart != nullptr) apart->reserve(2 * bytes.size());
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < bytes.size(); at += size) {
        std::string_view piece = std::string_view(bytes).substr(at, size);
        if (apart != nullptr) {
            std::size_t start = apart->size();
            *apart += piece;
            *apart += '#';
            piece = std::string_view(apart->data() + start, piece.size());
        }
        pieces.push_back(piece);
    }
    return pieces;
}

TEST(Writer, WritesOneStreamHoweverItIsPut) {
    const std::string log = long_log();
    const std::string utf8 = reference_utf8(log).value_or("");
    ASSERT_FALSE(utf8.empty());
    for (std::size_t size : {log.size(), std::size_t{1}, std::size_t{3}, std::size_t{1023}, std::size_t{70001}})
        for (bool apart : {false, true}) {
            std::string copies;
            std::vector<std::string_view> pieces = cut(log, size, apart ? &copies : nullptr);
            EXPECT_TRUE(same_bytes(written(pieces, TextEncoding::cp932), log)) << size << (apart ? " apart" : " in place");
            EXPECT_TRUE(same_bytes(written(pieces, TextEncoding::utf8), utf8)) << size << (apart ? " apart" : " in place");
        }
}

// As the parallel path replays: each part read into one of a few buffers
// used in turn, its lines put where they lie (or some parts' through a
// scratch copy, settled before it is reused), a boundary before each
// header; a job's last part is gathered, another settled. A buffer is
// filled again as soon as the writer has let go of the part in it, as a
// slot is planned again, and poisoned first, so that a part it still
// pointed at would show.
TEST(Writer, GathersPartsFromBuffersReusedOnlyWhenLetGo) {
    std::string log;
    while (log.size() < 3 * 1024 * 1024) log += long_log();
    constexpr std::size_t BUFFERS = 6;
    std::vector<std::string> buffers(BUFFERS, std::string(300 * 1024, '\0'));
    std::vector<long long> part_in(BUFFERS, -1);
    const std::size_t part_sizes[] = {150000, 3000, 131072, 70001, 9, 200000, 40000};
    const std::string path = scratch_dir() + "/out";
    int fd = create_to_write(path);
    ASSERT_GE(fd, 0);
    writer_open(fd);
    long long parts = 0, oldest_kept = 0;
    std::string scratch;
    for (std::size_t at = 0; at < log.size(); ++parts) {
        const auto free = std::find_if(part_in.begin(), part_in.end(), [&](long long p) { return p < oldest_kept; });
        ASSERT_NE(free, part_in.end()) << "the writer keeps every buffer, at part " << parts;
        *free = parts;
        std::string& buffer = buffers[static_cast<std::size_t>(free - part_in.begin())];
        std::fill(buffer.begin(), buffer.end(), '#');
        std::size_t end = log.find('\n', std::min(log.size() - 1, at + part_sizes[parts % 7])) + 1;
        if (end == 0) end = log.size();
        buffer.replace(0, end - at, log, at, end - at);
        const bool through_scratch = parts % 5 == 3;
        for (std::size_t line = 0; line < end - at;) {
            const std::size_t next = buffer.find('\n', line) + 1;
            const std::string_view bytes(buffer.data() + line, next - line);
            if (bytes.substr(0, 6) == "00001/") writer_boundary();
            if (through_scratch) {
                scratch.assign(bytes);
                writer_put(scratch);
                writer_settle();
                scratch.assign(scratch.size(), '@');
            } else {
                writer_put(bytes);
            }
            line = next;
        }
        at = end;
        if (parts % 4 == 2) {
            writer_settle();
        } else {
            writer_gather();
        }
        oldest_kept = parts + 1 - writer_kept_parts();
    }
    EXPECT_TRUE(writer_flush());
    close_fd(fd);
    EXPECT_TRUE(same_bytes(read_file(path), log));
}

TEST(Writer, Utf8EndsWithReplacementForALeadByteLeftWaiting) {
    EXPECT_EQ(written({"ab", "\x8E"}, TextEncoding::utf8), "ab\xEF\xBF\xBD");
    // The next stream starts afresh: its first byte is not taken as a trail.
    EXPECT_EQ(written({"\x52"}, TextEncoding::utf8), "R");
    EXPECT_EQ(written({"ab", "\x8E"}, TextEncoding::cp932), "ab\x8E");
}

// Streams one after another to one output (the logs of -o): each ends as
// writer_flush ends one, a lead byte left waiting as U+FFFD and the next
// stream's first byte no trail of it, and the bytes put are taken out of the
// caller's memory by the stream's end, which may change next.
TEST(Writer, StreamsOneAfterAnother) {
    for (TextEncoding encoding : {TextEncoding::cp932, TextEncoding::utf8}) {
        const std::string path = scratch_dir() + "/out";
        int fd = create_to_write(path);
        writer_set_encoding(encoding);
        writer_open(fd);
        std::string expected;
        std::string memory;
        for (int k = 0; k < 300; ++k) {
            // Long ones too, past the writer's buffer.
            const std::string stream = k % 50 == 7 ? long_log() : "stream " + std::to_string(k) + "\r\nends in \x8E";
            memory = stream;
            writer_put(std::string_view(memory).substr(0, 5));
            writer_boundary();
            writer_put(std::string_view(memory).substr(5));
            writer_next_stream();
            memory.assign(memory.size(), '#');
            expected += encoding == TextEncoding::utf8 ? reference_stream_utf8(stream) : stream;
        }
        EXPECT_TRUE(writer_flush());
        writer_set_encoding(TextEncoding::cp932);
        close_fd(fd);
        EXPECT_TRUE(same_bytes(read_file(path), expected)) << (encoding == TextEncoding::utf8 ? "UTF-8" : "CP932");
    }
}

}  // namespace
