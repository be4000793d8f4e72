#include "filter/match.h"

#include "vectors/vectors.h"

bool match_template(const Line& line, const ByteRanges& tpl) {
    const std::size_t n = line.text.size();
    const std::size_t room = n + (line.newline ? 1 : 0);
    // A header line usually holds every byte read: they are read where they
    // lie. Past the template every column accepts anything.
    if (n >= ByteRanges::CAPACITY) return fits_any(line.text.data(), room, &tpl, 1);
    // A shorter line in a zeroed copy, so that whole vectors can be read.
    // The newline need not be there: only "." accepts it, and "." any byte.
    const auto seen = padded_tail<ByteRanges::CAPACITY>(line.text.data(), n);
    return fits_any(seen.bytes.data(), room, &tpl, 1);
}
