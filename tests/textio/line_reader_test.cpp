// The line reader against the model's cutting of the input: translated as
// DOS text mode shows it, then cut into lines of at most 1023 bytes.
#include "textio/line_reader.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/descriptors.h"
#include "support/each_vectors.h"
#include "support/files.h"
#include "support/loop_model.h"

// Lines of a thousand bytes, shown by their shape.
static void PrintTo(const ModelLine& l, std::ostream* os) {
    *os << "{text " << l.text.size() << " bytes, newline " << l.newline << ", crlf " << l.crlf << "}";
}

namespace {

// Every test here runs in each variant of the chunk scan.
class LineReading : public InEachVectors {};
KESTORIN_IN_EACH_VECTORS(LineReading);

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

TEST_P(LineReading, MatchesTheModel) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_file_lines(c.bytes, 256 * 1024), model_lines(c.bytes));
    }
}

// Every block boundary position through CR LF pairs, long lines and zero bytes.
TEST_P(LineReading, SameLinesWhateverTheBlockSize) {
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
TEST_P(LineReading, TrickledPipe) {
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

// Whether the line's own text fits the stop: the reference read_run is held
// to (a column past the end of the text fits nothing).
bool meets(const Stop& stop, const std::string& text) {
    const ByteRanges& r = stop.ranges;
    if (text.size() < r.size) return false;
    for (std::size_t i = 0; i < r.size; ++i)
        if (static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) - r.lo[i]) > r.span[i]) return false;
    return true;
}

bool meets_any(const LineStops& stops, const std::string& text) {
    for (std::size_t k = 0; k < stops.size; ++k)
        if (meets(stops.stops[k], text)) return true;
    return false;
}

// Reads the log as the filter loop does, a run and then a line, and holds
// both to the model: together they put out the model's lines in order, and
// a run takes whole lines (with their newlines) of which none meets a stop.
// Answers the number of lines that came through read_line.
std::size_t check_runs(const std::string& log, const LineStops& stops, std::size_t capacity) {
    std::string path = scratch_dir() + "/log";
    write_file(path, log);
    int fd = open_to_read(path);
    std::vector<char> storage(capacity);
    LineReader reader;
    reader_open(reader, fd, storage.data(), storage.size());
    reader_set_stops(reader, stops);
    const std::vector<ModelLine> want = model_lines(log);
    std::size_t next = 0, one_by_one = 0;
    Line line;
    for (;;) {
        std::string_view run = read_run(reader);
        for (std::size_t taken = 0; taken < run.size(); ++next) {
            if (next == want.size()) {
                ADD_FAILURE() << "a run goes past the last line";
                close_fd(fd);
                return one_by_one;
            }
            const ModelLine& l = want[next];
            std::string bytes = l.written();
            EXPECT_TRUE(l.newline) << "line " << next << " has no newline, but is in a run";
            EXPECT_EQ(run.substr(taken, bytes.size()), bytes) << "line " << next;
            EXPECT_FALSE(meets_any(stops, l.text)) << "line " << next << " meets a stop: " << escaped(l.text);
            taken += bytes.size();
        }
        if (!read_line(reader, line)) break;
        ++one_by_one;
        EXPECT_LT(next, want.size());
        if (next < want.size()) {
            EXPECT_EQ((ModelLine{std::string(line.text), line.newline, line.crlf}), want[next]) << "line " << next;
            EXPECT_EQ(line.out, want[next].written());
        }
        ++next;
    }
    EXPECT_EQ(next, want.size());
    EXPECT_FALSE(reader.failed);
    close_fd(fd);
    return one_by_one;
}

// A stop of one byte at one column, its first test.
Stop one_byte_stop(std::uint8_t column, char byte) {
    Stop stop;
    stop.ranges.size = column + 1u;
    stop.ranges.lo[column] = static_cast<std::uint8_t>(byte);
    stop.ranges.span[column] = 0;
    stop.first = column;
    return stop;
}

// Random logs over the bytes the tests look for, with CR LF, lone CR, zero
// bytes, Ctrl-Z and lines about the 1023-byte limit, under random stops.
TEST_P(LineReading, RunsTakeOnlyWholeLinesThatMeetNoStop) {
    std::mt19937 rng(20240601);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Bytes of the tests first, then others that lines hold.
    const std::string bytes = std::string("59/ [-C\x81\x7C\x84") + "0a" + '\0' + "\r";
    for (int round = 0; round < 100; ++round) {
        // Up to four stops of up to three columns tested, a digit or one
        // byte each, the first of them the first test.
        LineStops stops;
        stops.size = static_cast<std::size_t>(pick(0, 4));
        for (std::size_t k = 0; k < stops.size; ++k) {
            Stop& stop = stops.stops[k];
            for (int tests = pick(0, 3), i = 0; i < tests; ++i) {
                int c = pick(0, 9);
                auto column = static_cast<std::uint8_t>(c < 7 ? c : pick(7, ByteRanges::CAPACITY - 1));
                bool digit = pick(0, 2) == 0;
                stop.ranges.lo[column] = digit ? '0' : static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pick(0, 9))]);
                stop.ranges.span[column] = digit ? 9 : 0;
                if (column + 1u > stop.ranges.size) stop.ranges.size = column + 1u;
                if (i == 0) stop.first = column;
            }
        }
        std::string log;
        for (int n = pick(1, 600); n > 0; --n) {
            const int lengths[] = {0, 1, 3, 5, 9, 20, 40, 63, 64, 65, 1020, 1021, 1022, 1023, 1024, 2047};
            int length = pick(0, 15) == 0 ? lengths[pick(10, 15)] + pick(-1, 1) : lengths[pick(0, 9)];
            std::string text;
            for (int i = 0; i < length; ++i) {
                int b = pick(0, 40);
                text += b < 24 ? 'x' : b < 36 ? bytes[static_cast<std::size_t>(b - 24)] : '0';
            }
            if (!text.empty() && pick(0, 30) == 0) text[static_cast<std::size_t>(pick(0, length - 1))] = '\0';
            if (pick(0, 400) == 0) text += '\x1A';
            const char* ends[] = {"\n", "\n", "\r\n", "\r\n", "\r", ""};
            log += text + ends[pick(0, 5)];
        }
        for (std::size_t capacity : {1025, 1090, 4096, 70000}) {
            SCOPED_TRACE("round " + std::to_string(round) + ", capacity " + std::to_string(capacity));
            check_runs(log, stops, capacity);
        }
    }
}

// Ctrl-Z at every place of a log read in small blocks: also in the bytes
// kept from one block for the next, and after a first run.
TEST_P(LineReading, RunsEndAtCtrlZWhereverItIs) {
    std::string log;
    for (int i = 0; log.size() < 9000; ++i) log += std::string(static_cast<std::size_t>(i * 13 % 90), '0' + i % 10) + "\n";
    LineStops stops;
    stops.size = 1;
    stops.stops[0] = one_byte_stop(2, '7');
    for (std::size_t at = 0; at < log.size(); at += 5) {
        std::string cut = log;
        cut[at] = '\x1A';
        for (std::size_t capacity : {1025, 5000}) {
            SCOPED_TRACE("Ctrl-Z at " + std::to_string(at) + ", capacity " + std::to_string(capacity));
            check_runs(cut, stops, capacity);
        }
    }
}

// A stop whose first test looks far into the line, at every place near the
// end of the data, where the chunks are looked at through a copy.
TEST_P(LineReading, RunsStopNearTheEndOfTheData) {
    for (std::uint8_t column : {40, 47}) {
        LineStops stops;
        stops.size = 1;
        stops.stops[0] = one_byte_stop(column, 'Z');
        const std::string stop = std::string(column, 's') + "Z\n";
        for (std::size_t before = 0; before < 140; ++before) {
            for (const char* tail : {"", "t", "tail\n", "a longer tail that takes its chunk\n"}) {
                std::string log = std::string(before / 2, 'a') + "\n" + std::string(before - before / 2, 'b') + "\n" + stop + tail;
                SCOPED_TRACE("column " + std::to_string(column) + ", " + std::to_string(before) + " bytes before");
                check_runs(log, stops, 4096);
            }
        }
    }
}

// Without stops, lines of plain text go by in runs: only about one line a
// block, where the block's end cuts it, comes through read_line.
TEST_P(LineReading, RunsTakePlainText) {
    std::string log;
    for (int i = 0; i < 20000; ++i) log += std::string(static_cast<std::size_t>(i % 70), 'a' + i % 26) + (i % 3 ? "\n" : "\r\n");
    EXPECT_LE(check_runs(log, LineStops{}, 65536), log.size() / 65536 + 2);
}

TEST_P(LineReading, EmptyInputHasNoLines) { EXPECT_TRUE(read_file_lines("", 4096).empty()); }

TEST_P(LineReading, ReadFailureEndsTheInput) {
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
