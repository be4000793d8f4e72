// The line reader against the model's cutting of the input: translated as
// DOS text mode shows it, then cut into lines of at most 1023 bytes.
#include "textio/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/descriptors.h"
#include "support/files.h"
#include "support/loop_model.h"

// Lines of a thousand bytes, shown by their shape.
static void PrintTo(const ModelLine& l, std::ostream* os) {
    *os << "{text " << l.text.size() << " bytes, newline " << l.newline << ", crlf " << l.crlf << "}";
}

namespace {

// The lines the reader hands out, with what writing each puts out.
std::vector<ModelLine> read_all(int fd, std::size_t capacity) {
    std::vector<char> storage(capacity);
    LineReader reader;
    reader_open(reader, fd, storage.data(), storage.size());
    std::vector<ModelLine> lines;
    Line line;
    while (read_line(reader, line)) {
        ModelLine seen{std::string(line.text), line.newline, line.crlf};
        EXPECT_EQ(seen.written(), line.out);
        lines.push_back(seen);
    }
    EXPECT_FALSE(reader.failed);
    return lines;
}

std::vector<ModelLine> read_file_lines(const std::string& bytes, std::size_t capacity) {
    std::string path = scratch_dir() + "/log";
    write_file(path, bytes);
    int fd = open_to_read(path);
    auto lines = read_all(fd, capacity);
    close_fd(fd);
    return lines;
}

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

struct Case {
    const char* what;
    std::string bytes;
};

std::vector<Case> cases() {
    return {
        {"LF, CR LF and lone CR", "a\r\nb\nc\rd\r\ne\r"},
        {"last line without newline", "one\ntwo"},
        {"empty lines", "\n\r\n\n"},
        {"2000-byte line is 1023 + 977", repeat('x', 2000) + "\n"},
        {"1022 bytes and CR LF fit one read", repeat('x', 1022) + "\r\nnext\n"},
        {"1022 bytes and LF fit one read", repeat('x', 1022) + "\nnext\n"},
        {"1023 bytes leave the CR LF to the next read", repeat('x', 1023) + "\r\nnext\n"},
        {"CR at byte 1023 before a non-LF is a byte", repeat('x', 1022) + "\rx\n"},
        {"3000-byte line", repeat('y', 3000)},
        {"Ctrl-Z ends the input mid-line", "ab\ncd\x1A" "ef\n"},
        {"Ctrl-Z after CR leaves a lone CR", "ab\r\x1A\n"},
        {"zero byte drops the rest of its read", std::string("a\0b\r\nc\n", 7)},
        {"zero byte in a long line cuts only its piece", repeat('z', 1500) + std::string("\0q\n", 3)},
    };
}

TEST(LineReader, MatchesTheModel) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_file_lines(c.bytes, 256 * 1024), model_lines(c.bytes));
    }
}

// Every block boundary position through CR LF pairs, long lines and zero bytes.
TEST(LineReader, SameLinesWhateverTheBlockSize) {
    std::string log;
    for (int i = 0; i < 300; ++i) {
        log += std::string(static_cast<std::size_t>(i * 7 % 1100), 'a' + i % 26);
        log += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
        if (i % 50 == 0) log += std::string("\0", 1);
    }
    auto expected = model_lines(log);
    for (std::size_t capacity : {1025, 1026, 1027, 1100, 2047, 2048, 4099}) {
        SCOPED_TRACE(capacity);
        EXPECT_EQ(read_file_lines(log, capacity), expected);
    }
}

// A pipe hands over a few bytes at a time; lines must not depend on that.
TEST(LineReader, TrickledPipe) {
    std::string log = "x\r" "\n" + repeat('p', 1030) + "\r\n\r\rend";
    int fds[2];
    ASSERT_TRUE(make_pipe(fds));
    std::thread writer([&] {
        for (std::size_t i = 0; i < log.size(); i += 5)
            (void)write_fd(fds[1], log.data() + i, std::min<std::size_t>(5, log.size() - i));
        close_fd(fds[1]);
    });
    auto lines = read_all(fds[0], 4096);
    writer.join();
    close_fd(fds[0]);
    EXPECT_EQ(lines, model_lines(log));
}

TEST(LineReader, EmptyInputHasNoLines) { EXPECT_TRUE(read_file_lines("", 4096).empty()); }

TEST(LineReader, ReadFailureEndsTheInput) {
    std::string dir = scratch_dir();
    int fd = open_folder(dir);  // reading a directory fails
    ASSERT_GE(fd, 0);
    std::vector<char> storage(4096);
    LineReader reader;
    reader_open(reader, fd, storage.data(), storage.size());
    Line line;
    EXPECT_FALSE(read_line(reader, line));
    EXPECT_TRUE(reader.failed);
    close_fd(fd);
}

}  // namespace
