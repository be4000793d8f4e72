// Splits an input into lines, reading it in large blocks.
//
// The input is translated as a DOS text-mode read would show it: CR LF is one
// newline (remembered, so the line is written back unchanged), a lone CR is an
// ordinary byte, and Ctrl-Z ends the input. Lines are then cut from that
// stream by the 1023-byte rule of Line. Runs of lines that no stop could be
// are taken at once, as the chunk scan finds them (chunk_scan.h).
#pragma once

#include <cstddef>
#include <string_view>

#include "scan/chunk_scan.h"
#include "host/host.h"
#include "textio/line.h"

struct LineReader;

// storage must hold more than LINE_WINDOW_BYTES bytes; it is the reader's until
// the input is done. The reader has no stops until reader_set_stops.
void reader_open(LineReader& reader, int fd, char* storage, std::size_t capacity);

// Reads the bytes of a regular file from offset from to offset to (to < 0:
// to its end) by position, never by the descriptor's own, so that several
// readers may take one file apart at once. The data ends at to as the
// input does at its end: from and to must be where lines start.
void reader_open_range(LineReader& reader, int fd, char* storage, std::size_t capacity, long long from,
                       long long to);

// The lines read_run stops at from now on: those that fit a stop.
void reader_set_stops(LineReader& reader, const LineStops& stops);
// The same stops, made into a scan once for many readers.
void reader_set_scan(LineReader& reader, const ChunkScan& scan);

// The next line, or false at the end of the input. The line's bytes stay
// where they are until a call for which reader_will_move() was true, so the
// lines read between two such calls lie one after the other in memory.
// Its bench/run rows: every kestorin workload.
bool read_line(LineReader& reader, Line& line);

// Takes at once the longest run of whole lines, from where reading stands,
// that read_line would hand out as they are: none fits a stop, holds a zero
// byte or comes near the 1023-byte rule, and each ends in a newline. Empty
// when the next line is not such a line. Writing the run puts out exactly
// what writing its lines one by one would, and like a line it stays valid
// until the reader moves.
// Its bench/run rows: every kestorin workload.
std::string_view read_run(LineReader& reader);

// Whether the next read_line moves the unread bytes (to read more input).
inline bool reader_will_move(const LineReader& reader);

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
    // Reading by position (reader_open_range): the offset of the next read,
    // or -1; where the range ends, or -1 at the file's end; what reads it.
    long long at = -1, until = -1;
    HostReadAt read_at = host_read_at;
    // The data ended at a Ctrl-Z; a read by position found the file's end
    // before the range's.
    bool ctrl_z = false;
    bool file_ended = false;
    // The offset in the input just past the bytes read (from where the
    // descriptor or the range began), and that of the Ctrl-Z, if one ended
    // the data: what follows it is left unread.
    long long read_to = 0;
    long long ctrl_z_at = -1;
    ChunkScan scan;
    ChunkWindow window;
};

// Hands the last n bytes of the line just read back: the next line begins
// with them. For a caller that cut a line shorter than the 1023-byte rule
// did, at the end of a whole character of its text.
inline void reader_give_back(LineReader& reader, std::size_t n) { reader.start -= n; }

// Whether fewer bytes than a line window are in hand, and more may come.
inline bool reader_wants_bytes(const LineReader& reader) {
    return reader.end - reader.start < LINE_WINDOW_BYTES && !reader.at_end;
}

inline bool reader_will_move(const LineReader& reader) {
    // Reading by position, the next bytes go after the last while a line
    // window's room is left there.
    return reader_wants_bytes(reader) && !(reader.at >= 0 && reader.capacity - reader.end >= LINE_WINDOW_BYTES);
}
