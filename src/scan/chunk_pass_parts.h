// What the chunk pass (chunk_pass.h) uses that is the same in every variant:
// the masks of a chunk, the shapes of the first tests, a window's extent and
// what one chunk carries over to the next. chunk_scan.cpp alone includes it,
// at file scope, before it compiles the pass once for each chunk type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "encoding/text_encoding.h"
#include "scan/chunk_scan.h"
#include "vectors/vectors.h"

namespace {
constexpr std::size_t CHUNK = CHUNK_BYTES;

// A chunk's newlines, and the bytes where a line that started there would
// pass a first test.
struct ChunkMasks {
    std::uint64_t newlines, passes;
};

// The counts of a shape of first tests: that many of one byte and that many
// ranges, known when compiled so that their loops unroll, or ANY.
constexpr std::size_t ANY = static_cast<std::size_t>(-1);
struct Shape {
    std::size_t bytes, ranges;
};
constexpr Shape ANY_SHAPE{ANY, ANY};

// The chunks a window holds, and the first of them (inside) whose masks
// read bytes past the end of the data.
struct WindowExtent {
    std::size_t chunks, inside;
};

WindowExtent extent_of(std::size_t size, std::size_t base, std::size_t lookahead) {
    const std::size_t with_data = (size - base + CHUNK - 1) / CHUNK;
    WindowExtent e{with_data < ChunkWindow::CHUNKS ? with_data : ChunkWindow::CHUNKS, 0};
    e.inside = size - base >= lookahead ? (size - base - lookahead) / CHUNK + 1 : 0;
    if (e.inside > e.chunks) e.inside = e.chunks;
    return e;
}

// What the chunks before a place in the window carry over to it.
struct PassState {
    std::uint64_t newline_before;  // 1 when the byte before holds a newline
    bool zero_seen, ctrl_z_seen;
};

PassState state_at(const char* data, std::size_t base) { return {base > 0 && data[base - 1] == '\n', false, false}; }
}  // namespace
