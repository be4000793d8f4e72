// -c: the selected messages counted per sender, for a whole run however many
// logs it reads, in a table of fixed capacity.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/header.h"
#include "textio/line.h"

inline constexpr std::size_t MAX_SENDERS = 65536;

// Empties the table, for a run; false when there is no memory for it (the
// first run that counts takes it).
bool clear_sender_counts();

// Counts the header of a selected message to the sender of its 8-byte ID,
// as it stands ("********" is one sender), and keeps its handle when its
// layout has one. False, counting nothing, when a new sender finds the
// table full.
bool count_sender(const Line& header, HeaderKind kind);
// The same for that many messages at once: a test seam, for counts that no
// test could read messages enough to reach.
bool count_sender_times(const Line& header, HeaderKind kind, std::uint64_t messages);

// Writes the table through the writer: a line per sender, the count in 7
// columns, the ID and the handle of its last message that has one; most
// messages first, equal counts by ID; then the total.
void write_sender_counts();
