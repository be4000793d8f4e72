#include "filter/seen_messages.h"

#include <array>
#include <cstdlib>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

SeenShape seen_shape;

namespace {
// The set is split by the top bits of a hash's high half into many small
// tables, each grown alone: so the moment a table grows, its old slots beside
// its new ones, costs one small table's share more, not the whole set's.
// Each table is open addressing over the hashes themselves, linear probing
// from the slot that the multiply-high of the low half's top bits and the
// table's size names (any size, no power of two, no division); an all-zero
// slot is empty (the one all-zero hash is held apart).
//
// A table takes its first slots with its first identity and grows when a new
// one would fill more than three quarters of it, to about twice the
// identities it then holds (about 1.5 times its size): so it is between half
// and three quarters full, never more than 32 bytes an identity, 16 a slot.
// Held between those, the set of 900,000 identities takes about 21 MiB, and
// fewer probes a lookup than a fuller table.
//
// The tables grow in step, the hashes being uniform, and a table's old slots,
// freed, are of a size none asks for again: the allocator's heap would keep a
// fifth more than the set holds (33 bytes an identity against 27). So a table
// of BLOCKED_FROM slots or more (past about 40 identities) is made of blocks
// of one size, which the next table to grow takes again, and the heap keeps
// about what the set holds; the pointers to the blocks count among its 32
// bytes an identity. A probe crosses into another block now and then, a few
// nanoseconds a lookup more than one run of slots.
//
// The set is two halves by a hash's top bit, each with its own tables,
// directory and byte count, so that two threads may ask it at once, one a
// half, sharing nothing (the replay's answerers, filter/replay.cpp). The
// test seam's limit is split evenly between them: where the set runs out
// then depends only on the order of each half's own identities, the same
// whichever thread asks.
constexpr unsigned TABLE_BITS = 12;
constexpr std::size_t TABLES = std::size_t{1} << TABLE_BITS;
constexpr std::size_t HALF_TABLES = TABLES / SEEN_HALVES;
static_assert(SEEN_HALVES == 2, "a hash's top bit names its half");
constexpr std::uint32_t FIRST_SLOTS = 2;  // one identity: 32 bytes
constexpr unsigned BLOCK_BITS = 4;
constexpr std::uint32_t BLOCK_SLOTS = 1u << BLOCK_BITS;  // 256 bytes
constexpr std::size_t BLOCK_BYTES = BLOCK_SLOTS * sizeof(MessageHash) + sizeof(MessageHash*);
// Past four blocks' worth a table's size, rounded down to whole blocks, still
// leaves it at most three quarters full after each growth.
constexpr std::uint32_t BLOCKED_FROM = 4 * BLOCK_SLOTS;

struct Table {
    void* memory = nullptr;  // the slots, or from BLOCKED_FROM the blocks' pointers
    std::uint32_t size = 0;  // slots, 0 before the table's first identity
    std::uint32_t held = 0;  // identities in it
};
static_assert(TABLES * sizeof(Table) == SEEN_FIXED_BYTES);

// On a cache line of its own: the other half's thread changes its own meanwhile.
struct alignas(64) Half {
    Table* directory = nullptr;  // HALF_TABLES tables, taken with the half's first identity
    std::size_t bytes_held = 0;  // the directory's and every table's
    bool zero_held = false;      // the all-zero hash, which half 0 holds apart
};
std::array<Half, SEEN_HALVES> halves;

// Written, not left to the allocator's zeros: a page first read is the
// system's page of zeros, and the first write to it faults once more. Through
// a pointer the compiler cannot see, which would make malloc and memset one
// calloc.
void* (*volatile zero_fill)(void*, int, std::size_t) = std::memset;

bool is_empty(const MessageHash& h) { return h.low == 0 && h.high == 0; }

Half& half_of(const MessageHash& hash) { return halves[seen_half(hash)]; }

Table& table_of(const Half& half, const MessageHash& hash) {
    return half.directory[(hash.high >> (64 - TABLE_BITS)) & (HALF_TABLES - 1)];
}

std::size_t bytes_of(std::uint64_t size) {
    return size < BLOCKED_FROM ? size * sizeof(MessageHash) : size / BLOCK_SLOTS * BLOCK_BYTES;
}

MessageHash* slot_at(const Table& t, std::uint32_t i) {
    if (t.size < BLOCKED_FROM) return static_cast<MessageHash*>(t.memory) + i;
    return static_cast<MessageHash* const*>(t.memory)[i >> BLOCK_BITS] + (i & (BLOCK_SLOTS - 1));
}

// Where a hash's probe begins in a table of that many slots.
std::uint32_t home_of(const MessageHash& hash, std::uint32_t size) {
    return static_cast<std::uint32_t>(((hash.low >> 32) * size) >> 32);
}

// The slot of hash in t: where it is, or the empty slot where it would go.
MessageHash* slot_of(const Table& t, const MessageHash& hash) {
    std::uint32_t i = home_of(hash, t.size);
    for (;;) {
        MessageHash* slot = slot_at(t, i);
        if (is_empty(*slot) || *slot == hash) return slot;
        if (++i == t.size) i = 0;
    }
}

void release(Table& t) {
    if (t.size >= BLOCKED_FROM)
        for (std::uint32_t b = 0; b < t.size / BLOCK_SLOTS; ++b) std::free(static_cast<MessageHash**>(t.memory)[b]);
    std::free(t.memory);
    t = Table{};
}

// The memory of a table of that size, zeroed; false when it cannot be had.
bool take(Table& t, std::uint32_t size) {
    const std::size_t bytes = bytes_of(size);
    if (size < BLOCKED_FROM) {
        t.memory = std::malloc(bytes);
        if (t.memory == nullptr) return false;
        t.size = size;
        zero_fill(t.memory, 0, bytes);
        return true;
    }
    const std::uint32_t blocks = size / BLOCK_SLOTS;
    auto* pointers = static_cast<MessageHash**>(std::malloc(blocks * sizeof(MessageHash*)));
    if (pointers == nullptr) return false;
    t.memory = pointers;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        pointers[b] = static_cast<MessageHash*>(std::malloc(BLOCK_SLOTS * sizeof(MessageHash)));
        if (pointers[b] == nullptr) {
            while (b > 0) std::free(pointers[--b]);
            std::free(pointers);
            t.memory = nullptr;
            return false;
        }
        zero_fill(static_cast<void*>(pointers[b]), 0, BLOCK_SLOTS * sizeof(MessageHash));
    }
    t.size = size;
    return true;
}

bool within_limit(const Half& half, std::size_t more) {
    const std::size_t limit = seen_shape.limit_bytes / SEEN_HALVES;
    return seen_shape.limit_bytes == 0 || (more <= limit && half.bytes_held <= limit - more);
}

// Gives table room for one identity more (or its first slots); false when
// the memory cannot be had, leaving it as it was.
bool grow(Half& half, Table& table) {
    const std::uint64_t after = std::uint64_t{table.held} + 1;
    std::uint64_t size = table.size == 0 ? FIRST_SLOTS : 2 * after;
    if (size >= BLOCKED_FROM) size = 32 * after / BLOCK_BYTES * BLOCK_SLOTS;
    if (size > UINT32_MAX - BLOCK_SLOTS || bytes_of(size) > SIZE_MAX / 2) return false;
    // The old slots are held until the new ones are filled.
    if (!within_limit(half, bytes_of(size))) return false;
    Table bigger;
    if (!take(bigger, static_cast<std::uint32_t>(size))) return false;
    for (std::uint32_t i = 0; i < table.size; ++i) {
        const MessageHash* slot = slot_at(table, i);
        if (!is_empty(*slot)) *slot_of(bigger, *slot) = *slot;
    }
    bigger.held = table.held;
    half.bytes_held += bytes_of(size) - bytes_of(table.size);
    release(table);
    table = bigger;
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
    Half& half = half_of(hash);
    if (is_empty(hash)) {
        if (half.zero_held) return Seen::again;
        half.zero_held = true;
        return Seen::first;
    }
    if (half.directory == nullptr) {
        constexpr std::size_t bytes = HALF_TABLES * sizeof(Table);
        if (!within_limit(half, bytes)) return Seen::no_room;
        half.directory = static_cast<Table*>(std::calloc(HALF_TABLES, sizeof(Table)));
        if (half.directory == nullptr) return Seen::no_room;
        half.bytes_held = bytes;
    }
    Table& table = table_of(half, hash);
    if (table.size != 0) {
        MessageHash* slot = slot_of(table, hash);
        if (!is_empty(*slot)) return Seen::again;
        if (4 * (std::uint64_t{table.held} + 1) <= 3 * std::uint64_t{table.size}) {
            *slot = hash;
            ++table.held;
            return Seen::first;
        }
    }
    if (!grow(half, table)) return Seen::no_room;
    *slot_of(table, hash) = hash;
    ++table.held;
    return Seen::first;
}

void seen_prefetch(const MessageHash& hash) {
    const Half& half = half_of(hash);
    if (half.directory == nullptr) return;
    const Table& table = table_of(half, hash);
    if (table.size != 0) __builtin_prefetch(slot_at(table, home_of(hash, table.size)));
}

void seen_clear() {
    for (Half& half : halves) {
        if (half.directory != nullptr)
            for (std::size_t i = 0; i < HALF_TABLES; ++i) release(half.directory[i]);
        std::free(half.directory);
        half = Half{};
    }
}

std::size_t seen_bytes() {
    std::size_t bytes = 0;
    for (const Half& half : halves) bytes += half.bytes_held;
    return bytes;
}
