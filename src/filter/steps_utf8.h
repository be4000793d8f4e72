// -8 on several cores: the bytes the steps put, converted to UTF-8 by the
// worker that recorded them, so that the thread that writes only writes.
//
// Each put is converted as a stream of its own, begun with no lead byte
// waiting; a put that ends with a lead byte keeps it, for the writer to join
// with the put after it (writer_put_converted). So what the replay writes is
// what converting everything put as one stream gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/steps.h"

// Where a conversion stopped: steps [from, end) are converted. cut: the last
// of them was too large for the whole room and was cut, its first part
// converted and left in its step; rest is the step's other part, for the
// next conversion once these are replayed.
struct Utf8Part {
    std::size_t end = 0;
    bool cut = false;
    Step rest;
};

// Converts the puts of steps[from, count) into room (capacity bytes, more
// than utf8_room(0)), each put's form in forms at its step's index, until
// one no longer surely fits. Steps of other acts are left as they are.
// Its bench/run rows: -8 -v and -8 -d -u.
Utf8Part convert_steps(Step* steps, std::size_t from, std::size_t count, Utf8Form* forms, char* room,
                       std::size_t capacity);
