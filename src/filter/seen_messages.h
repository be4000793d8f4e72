// -n: the messages a run has written, each known by its identity, so that a
// copy read again (a room captured on a later evening, or its title list)
// is written once.
//
// A message's identity is its layout, its header line without its line end
// (for the conference rooms without the digits after the first "/", the
// room's count when it was captured, which grows from evening to evening),
// and the first line of its body that holds anything but spaces and tabs.
// The set holds each identity as the 128-bit XXH3 hash of those bytes, in
// memory of the program's own that grows with the number of identities
// written and is taken only under -n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "filter/header.h"

struct MessageHash {
    std::uint64_t low = 0, high = 0;
    bool operator==(const MessageHash&) const = default;
};

// Whether a line's text holds nothing but ASCII spaces and tabs.
bool is_blank_text(std::string_view text);

// The identity of a message of that layout, from its header's text and the
// text of its first body line that is not blank (both without their line
// ends; each at most LINE_MOST_BYTES).
// Its bench/run rows: -n -v and -n -c -v.
MessageHash message_identity(HeaderKind kind, std::string_view header, std::string_view first_body_line);

enum class Seen : std::uint8_t {
    first,    // not held before: it is now
    again,    // held before
    no_room,  // not held, and the set could not grow to hold it
};

// Looks the identity up, adding it when it is new. Two threads may call it
// at once for identities of different halves.
// Its bench/run rows: -n -v and -n -c -v.
Seen seen_add(const MessageHash& hash);

// The set is split in halves that share nothing: an identity's is its
// hash's top bit.
inline constexpr std::size_t SEEN_HALVES = 2;
constexpr std::size_t seen_half(const MessageHash& hash) { return static_cast<std::size_t>(hash.high >> 63); }

// Brings the slot where the identity's lookup begins towards the processor,
// for a lookup soon after: the set is larger than the caches, and the
// lookups of a record of steps are known before they are made.
void seen_prefetch(const MessageHash& hash);

// Forgets every identity and gives the memory back: a run starts so.
void seen_clear();

// The bytes the set holds now: at most 32 an identity, and the directory of
// its tables, each half's taken with that half's first identity. While a table grows it holds
// its old slots beside the new ones for that moment: one table's share more.
std::size_t seen_bytes();
constexpr std::size_t SEEN_FIXED_BYTES = 64 * 1024;

// A test seam: the most bytes the set may hold (0: what the system gives),
// half of them in each half, so that a test meets a set that cannot grow.
struct SeenShape {
    std::size_t limit_bytes = 0;
};
extern SeenShape seen_shape;
