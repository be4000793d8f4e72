// Splits an input into lines, reading it in large blocks.
//
// The input is translated as a DOS text-mode read would show it: CR LF is one
// newline (remembered, so the line is written back unchanged), a lone CR is an
// ordinary byte, and Ctrl-Z ends the input. Lines are then cut from that
// stream by the 1023-byte rule of Line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/host.h"
#include "textio/line.h"

// --- The lines read_run leaves to read_line ---------------------------------

// A test on the byte at one column of a line: any ASCII digit, or one byte.
struct ByteTest {
    std::uint8_t column = 0;
    bool digit = false;
    char byte = 0;  // unused for a digit
};

// Tests look at the first STOP_COLUMNS bytes of a line.
inline constexpr std::size_t STOP_COLUMNS = 48;
inline constexpr std::size_t MAX_STOP_PATTERNS = 8;

// A line meets the pattern when it passes every test. The reader looks for
// the first test across whole chunks of input and tries the others only on
// the lines that pass it, so the first should be one that the lines of
// ordinary text seldom pass. A pattern without tests is met by every line.
struct StopPattern {
    std::size_t size = 0;
    std::array<ByteTest, STOP_COLUMNS> tests{};
};

// The lines read_run stops at: those that meet any of the patterns.
struct LineStops {
    std::size_t size = 0;
    std::array<StopPattern, MAX_STOP_PATTERNS> patterns{};
};

// --- The reader's state ------------------------------------------------------

// The stops as reader_set_stops compiles them. The first tests, each one
// byte or a byte range lo..lo+span at a column: a line start is a
// candidate when its line passes any of them. Then every pattern as one
// range for each of its columns.
struct RunLead {
    std::size_t bytes = 0;
    std::array<std::uint8_t, MAX_STOP_PATTERNS> byte_column{}, byte{};
    std::size_t ranges = 0;
    std::array<std::uint8_t, MAX_STOP_PATTERNS> range_column{}, lo{}, span{};
    bool every_line = false;  // a pattern without tests
    std::size_t reach = 64;   // bytes from a chunk's start that its masks depend on
};

// The first tests as one table, where they look at COLUMNS columns or
// fewer, so that a chunk is tested by one lookup of its bytes: bit b of
// of_byte[x] is set when a byte x at column[b] passes one. size: the
// columns, in increasing order; 0 when there is no table.
struct LeadClasses {
    static constexpr std::size_t COLUMNS = 8;
    std::size_t size = 0;
    std::array<std::uint8_t, COLUMNS> column{};
    std::array<std::uint8_t, 256> of_byte{};
};

struct RunScan {
    RunLead lead;
    LeadClasses classes;
    std::size_t patterns = 0;
    std::array<std::uint8_t, MAX_STOP_PATTERNS> width{};  // columns up to the last tested
    std::array<std::array<std::uint8_t, STOP_COLUMNS>, MAX_STOP_PATTERNS> lo{}, span{};
};

// One bit a byte for the chunks of 64 bytes from base on, so that lines are
// cut and runs found without a look at each byte.
struct ChunkWindow {
    static constexpr std::size_t CHUNKS = 64;
    std::size_t base = 0;
    std::size_t chunks = 0;  // 0: nothing known
    std::array<std::uint64_t, CHUNKS> newlines{};
    // Line starts (after a newline) where the line passes a first test.
    std::array<std::uint64_t, CHUNKS> candidates{};
    // Zero bytes; zeros_seen: some entry may be other than 0.
    std::array<std::uint64_t, CHUNKS> zeros{};
    bool zeros_seen = false;
    // One bit a chunk: it has a candidate or a zero byte, or no newline.
    std::uint64_t loud = 0;
};

// The vector instructions the chunk pass is written in: the widest the
// processor has, chosen when the reader opens. Each gives the same masks;
// the tests run them all where the processor can.
enum class ScanVectors { plain, sse2, avx2, avx512, avx512_vbmi };
inline constexpr ScanVectors ALL_SCAN_VECTORS[] = {ScanVectors::plain, ScanVectors::sse2, ScanVectors::avx2,
                                                   ScanVectors::avx512, ScanVectors::avx512_vbmi};
bool scan_vectors_run_here(ScanVectors vectors);

struct LineReader {
    int fd = -1;
    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::size_t start = 0;  // first byte not yet handed out
    std::size_t end = 0;    // one past the last byte read
    std::size_t checked = 0;  // the bytes before it hold no Ctrl-Z
    bool at_end = false;    // no more bytes will come: end, Ctrl-Z or failure
    bool failed = false;    // a read failed
    HostError error = HostError::none;  // why it failed
    // Where the bytes come from: the descriptor itself, unless the caller
    // puts something between (an option file's text turned into UTF-8).
    long (*read)(int fd, char* buffer, std::size_t size, HostError& why) = host_read;
    // Input that comes as it is written (a pipe, a terminal, not a regular
    // file) whose last read gave less than was asked: the next may wait.
    bool comes_live = false;
    bool may_wait = false;
    // Called before a read that may wait, so that what is ready goes out.
    void (*before_wait)() = nullptr;
    ScanVectors vectors = ScanVectors::plain;
    RunScan scan;
    ChunkWindow window;
};

// storage must hold more than LINE_WINDOW_BYTES bytes; it is the reader's until
// the input is done. The reader has no stops until reader_set_stops.
void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity);

// The lines read_run stops at from now on.
void reader_set_stops(LineReader& reader, const LineStops& stops);

// The next line, or false at the end of the input. The line's bytes stay
// where they are until a call for which reader_will_move() was true, so the
// lines read between two such calls lie one after the other in memory.
bool read_line(LineReader& reader, Line& line);

// Takes at once the longest run of whole lines, from where reading stands,
// that read_line would hand out as they are: none meets a stop pattern,
// holds a zero byte or comes near the 1023-byte rule, and each ends in a
// newline. Empty when the next line is not such a line. Writing the run puts
// out exactly what writing its lines one by one would, and like a line it
// stays valid until the reader moves.
std::string_view read_run(LineReader& reader);

// Hands the last n bytes of the line just read back: the next line begins
// with them. For a caller that cut a line shorter than the 1023-byte rule
// did, at the end of a whole character of its text.
inline void reader_give_back(LineReader& reader, std::size_t n) { reader.start -= n; }

// Whether the next read_line moves the unread bytes (to read more input).
inline bool reader_will_move(const LineReader& reader) {
    return reader.end - reader.start < LINE_WINDOW_BYTES && !reader.at_end;
}
