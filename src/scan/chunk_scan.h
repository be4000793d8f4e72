// The chunk scan: where, in a buffer of lines, the lines start that may be
// headers or prompts, found without a look at each line.
//
// The flow. The filter names the lines it must see one by one as stops: the
// byte ranges of a line's first columns that every header and prompt fits
// (filter/header.cpp, filter/filter_loop.cpp). Each stop has one column that
// ordinary text seldom fits, its first test. The scan takes the buffer 64
// bytes at a time and, for a window of up to 64 such chunks in one pass,
// makes masks of one bit a byte: the newlines, the zero bytes, and the
// candidates, the line starts whose line passes a first test. The line
// reader (line_reader.cpp) takes the lines between candidates as runs,
// without a look; a candidate goes to the whole-pattern check (fits_a_stop),
// and only a line that fits a stop is handed out on its own.
//
// Words:
//   chunk       64 bytes of the buffer from a multiple of 64
//   window      the masks of up to 64 chunks that follow one another
//   stop        byte ranges a line must fit to be handed out on its own
//   first test  the column of a stop looked at in every chunk, one byte or
//               a range of them
//   candidate   a line start (just after a newline) that passes a first test
//   quiet chunk one with a newline and without candidates or zero bytes: a
//               run passes through it without a look
//   lookahead   how far past a chunk's start its masks read: a first test at
//               column c reads c bytes into the next chunk
//
// The pass is written once over a chunk type (vectors/vectors.h) and runs in
// the variant chosen when the program starts (vectors/vector_choice.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "scan/byte_ranges.h"
#include "vectors/vector_choice.h"

inline constexpr std::size_t MAX_STOPS = 8;

struct Stop {
    ByteRanges ranges;
    std::uint8_t first = 0;  // the column of the first test, below ByteRanges::CAPACITY
};

struct LineStops {
    std::size_t size = 0;
    std::array<Stop, MAX_STOPS> stops{};
};

// A first test: the byte at column is in lo..lo+span.
struct FirstTest {
    std::uint8_t column = 0, lo = 0, span = 0;
};

// The stops as the pass uses them.
struct ChunkScan {
    Vectors vectors = Vectors::plain;
    std::size_t stops = 0;
    std::array<ByteRanges, MAX_STOPS> ranges{};
    // Each different first test once: those of one byte (span 0) first.
    std::size_t tests = 0, byte_tests = 0;
    std::array<FirstTest, MAX_STOPS> first{};
    std::size_t lookahead = 64;
};

struct ChunkWindow {
    static constexpr std::size_t CHUNKS = 64;
    std::size_t base = 0;    // where the first chunk starts
    std::size_t chunks = 0;  // 0: nothing known
    std::array<std::uint64_t, CHUNKS> newlines{};
    std::array<std::uint64_t, CHUNKS> candidates{};
    // Zero bytes; zeros_seen: some entry may be other than 0.
    std::array<std::uint64_t, CHUNKS> zeros{};
    bool zeros_seen = false;
    // One bit a chunk: set unless it is quiet.
    std::uint64_t not_quiet = 0;
};

// The scan of these stops, in the variant in use.
ChunkScan scan_for(const LineStops& stops);

// Makes the window hold the chunks of data[0..size) from base on (a multiple
// of 64 below size), as many as there are, at most 64. A mask has no bits
// for bytes at size or past it, and those bytes are not read. Answers
// whether the bytes looked at (to the end of the last chunk, or to size)
// hold a Ctrl-Z, which the masks know nothing of.
// Its bench/run rows: every kestorin workload.
bool scan_window(const ChunkScan& scan, const char* data, std::size_t size, std::size_t base, ChunkWindow& window);

// Whether the line at p, with room bytes of data from its start, fits a
// stop. A column past the end of the data fits nothing.
// Its bench/run rows: every kestorin workload, most of all -b -h -m.
inline bool fits_a_stop(const ChunkScan& scan, const char* p, std::size_t room) {
    if (room >= ByteRanges::CAPACITY) return fits_any(p, room, scan.ranges.data(), scan.stops);
    const auto tail = padded_tail<ByteRanges::CAPACITY>(p, room);
    return fits_any(tail.bytes.data(), room, scan.ranges.data(), scan.stops);
}
