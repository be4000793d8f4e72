// The line reader against a plain model of the rules: translate the input
// as DOS text mode shows it, then cut lines of at most 1023 bytes.
#include "textio/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/descriptors.h"
#include "support/files.h"

namespace {

struct Cut {
    std::string text;
    bool newline;
    bool crlf;
    std::string out;
    bool operator==(const Cut&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Cut& c) {
    return os << "{text " << c.text.size() << " bytes, newline " << c.newline << ", crlf " << c.crlf
              << ", out " << c.out.size() << " bytes}";
}

// One step at a time, as the rules say it.
std::vector<Cut> model(const std::string& raw) {
    std::string seen;            // the translated stream
    std::vector<bool> was_crlf;  // per seen byte: a newline that was CR LF
    for (std::size_t i = 0; i < raw.size() && raw[i] != 0x1A; ++i) {
        bool pair = raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n';
        seen += pair ? '\n' : raw[i];
        was_crlf.push_back(pair);
        i += pair;
    }
    std::vector<Cut> lines;
    for (std::size_t at = 0; at < seen.size();) {
        std::size_t n = 0;
        while (at + n < seen.size() && n < 1023 && (n == 0 || seen[at + n - 1] != '\n')) ++n;
        std::string read = seen.substr(at, n);
        bool ends_nl = read.back() == '\n';
        bool crlf = ends_nl && was_crlf[at + n - 1];
        Cut c{read, ends_nl, crlf, {}};
        if (ends_nl) c.text.pop_back();
        std::size_t zero = read.find('\0');
        if (zero != std::string::npos) {
            c.text = read.substr(0, zero);
            c.newline = false;
        }
        c.out = c.text + (c.newline ? (crlf ? "\r\n" : "\n") : "");
        lines.push_back(c);
        at += n;
    }
    return lines;
}

std::vector<Cut> read_all(int fd, std::size_t capacity) {
    std::vector<char> storage(capacity);
    LineReader reader;
    reader_open(reader, fd, storage.data(), storage.size());
    std::vector<Cut> lines;
    Line line;
    while (read_line(reader, line))
        lines.push_back({std::string(line.text), line.newline, line.crlf, std::string(line.out)});
    EXPECT_FALSE(reader.failed);
    return lines;
}

std::vector<Cut> read_file_lines(const std::string& bytes, std::size_t capacity) {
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
        EXPECT_EQ(read_file_lines(c.bytes, 256 * 1024), model(c.bytes));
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
    auto expected = model(log);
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
    EXPECT_EQ(lines, model(log));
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
