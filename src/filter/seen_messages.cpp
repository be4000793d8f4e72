#include "filter/seen_messages.h"

#include <array>
#include <cstdlib>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

SeenShape seen_shape;

namespace {
// Open addressing over the hashes themselves, linear probing from the slot
// their low bits name; an all-zero slot is empty (the one all-zero hash is
// held apart). The table doubles when more than seven eighths of it would be
// full: 16 bytes a slot, so from about 18 to 37 bytes an identity once grown
// (a million identities: 32 MiB; 900,000: 16 MiB), and while it doubles the
// old table is held beside the new one, at most 55 bytes an identity for
// that moment. So full a table still takes few probes a lookup, the hashes
// being uniform, and fewer pages than a sparser one: its first writes, page
// faults, cost more than the probes (bench/run, -n -c -v).
constexpr std::size_t FIRST_SLOTS = 4096;

MessageHash* table = nullptr;
std::size_t slots = 0;  // a power of two, or 0 before the first identity
std::size_t held = 0;   // identities in the table
bool zero_held = false;

// Written, not left to the allocator's zeros: a page first read is the
// system's page of zeros, and the first write to it faults once more. Through
// a pointer the compiler cannot see, which would make malloc and memset one
// calloc.
void* (*volatile zero_fill)(void*, int, std::size_t) = std::memset;

bool is_empty(const MessageHash& h) { return h.low == 0 && h.high == 0; }

// The slot of hash in t: where it is, or the empty slot where it would go.
std::size_t slot_of(const MessageHash* t, std::size_t size, const MessageHash& hash) {
    std::size_t i = static_cast<std::size_t>(hash.low) & (size - 1);
    while (!is_empty(t[i]) && !(t[i] == hash)) i = (i + 1) & (size - 1);
    return i;
}

// Doubles the table (or makes the first one); false when the memory cannot
// be had, leaving the table as it was.
bool grow() {
    const std::size_t size = slots == 0 ? FIRST_SLOTS : 2 * slots;
    if (size > SIZE_MAX / sizeof(MessageHash)) return false;
    if (seen_shape.limit_bytes != 0 && size * sizeof(MessageHash) > seen_shape.limit_bytes) return false;
    auto* bigger = static_cast<MessageHash*>(std::malloc(size * sizeof(MessageHash)));
    if (bigger == nullptr) return false;
    zero_fill(static_cast<void*>(bigger), 0, size * sizeof(MessageHash));
    for (std::size_t i = 0; i < slots; ++i)
        if (!is_empty(table[i])) bigger[slot_of(bigger, size, table[i])] = table[i];
    std::free(table);
    table = bigger;
    slots = size;
    return true;
}
}  // namespace

bool is_blank_text(std::string_view text) {
    for (char c : text)
        if (c != ' ' && c != '\t') return false;
    return true;
}

MessageHash message_identity(HeaderKind kind, std::string_view header, std::string_view first_body_line) {
    // The layout, the header, a zero byte (which no line holds: it ends a
    // line), the body line.
    std::array<char, 2 * LINE_MOST_BYTES + 2> bytes;
    std::size_t n = 0;
    bytes[n++] = static_cast<char>(kind);
    header = header.substr(0, LINE_MOST_BYTES);
    first_body_line = first_body_line.substr(0, LINE_MOST_BYTES);
    std::size_t keep = header.size();
    if (kind == HeaderKind::room3 || kind == HeaderKind::room5) keep = header.find('/');
    if (keep >= header.size()) keep = header.size();
    n += header.copy(bytes.data() + n, keep);
    if (keep < header.size()) {
        // The room's count after the "/" is left out.
        std::size_t after = keep + 1;
        while (after < header.size() && header[after] >= '0' && header[after] <= '9') ++after;
        bytes[n++] = '/';
        n += header.copy(bytes.data() + n, header.size() - after, after);
    }
    bytes[n++] = '\0';
    n += first_body_line.copy(bytes.data() + n, first_body_line.size());
    const XXH128_hash_t h = XXH3_128bits(bytes.data(), n);
    return MessageHash{h.low64, h.high64};
}

Seen seen_add(const MessageHash& hash) {
    if (is_empty(hash)) {
        if (zero_held) return Seen::again;
        zero_held = true;
        return Seen::first;
    }
    if (slots != 0) {
        const std::size_t i = slot_of(table, slots, hash);
        if (!is_empty(table[i])) return Seen::again;
        if (8 * (held + 1) <= 7 * slots) {
            table[i] = hash;
            ++held;
            return Seen::first;
        }
    }
    if (!grow()) return Seen::no_room;
    table[slot_of(table, slots, hash)] = hash;
    ++held;
    return Seen::first;
}

void seen_prefetch(const MessageHash& hash) {
    if (slots != 0) __builtin_prefetch(&table[static_cast<std::size_t>(hash.low) & (slots - 1)]);
}

void seen_clear() {
    std::free(table);
    table = nullptr;
    slots = held = 0;
    zero_held = false;
}

std::size_t seen_bytes() { return slots * sizeof(MessageHash); }
