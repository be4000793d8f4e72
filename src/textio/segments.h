// Where a large file may be cut into segments that are read apart.
//
// A segment starts where a line starts after an LF: the 1023-byte rule cuts
// a line by where it starts, so the segment's lines are cut as a reading of
// the whole file cuts them, and no CR LF is split. Under -t, given the stops,
// only after a stopless line, a whole line that fits none of them: no header
// ends the segment before, so no title block of its reaches into this one.
#pragma once

#include <cstddef>

#include "scan/chunk_scan.h"
#include "host/host.h"
#include "textio/line.h"

// The scratch a search reads into.
inline constexpr std::size_t SEGMENT_LOOK_BYTES = 4096;

struct SegmentStart {
    long long at = -1;  // the start found, or -1: none before the limit, or the file ends first
    bool file_ended = false;  // none, because the file ends first
    bool failed = false;
    HostError error = HostError::none;
};

// The first line start at or after nominal and before limit (limit < 0: no
// limit), read through read_at into scratch (SEGMENT_LOOK_BYTES); with
// stopless_after, the first that follows a line stopless under those stops.
// A nominal of 0 is the file's start.
SegmentStart segment_start(int fd, long long nominal, long long limit, const ChunkScan* stopless_after,
                           HostReadAt read_at, char* scratch);
