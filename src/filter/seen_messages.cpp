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
// one would fill more than three quarters of it, to twice the identities it
// then holds (about 1.5 times its size): so it is between half and three
// quarters full, never more than 32 bytes an identity, 16 a slot. Held
// between those, the set of 900,000 identities takes about 23 MiB, and fewer
// probes a lookup than a fuller table.
constexpr unsigned TABLE_BITS = 12;
constexpr std::size_t TABLES = std::size_t{1} << TABLE_BITS;
constexpr std::uint32_t FIRST_SLOTS = 2;  // one identity: 32 bytes

struct Table {
    MessageHash* slots = nullptr;
    std::uint32_t size = 0;  // slots, 0 before the table's first identity
    std::uint32_t held = 0;  // identities in it
};
static_assert(TABLES * sizeof(Table) == SEEN_FIXED_BYTES);

Table* directory = nullptr;
std::size_t bytes_held = 0;  // the directory's and every table's
bool zero_held = false;

// Written, not left to the allocator's zeros: a page first read is the
// system's page of zeros, and the first write to it faults once more. Through
// a pointer the compiler cannot see, which would make malloc and memset one
// calloc.
void* (*volatile zero_fill)(void*, int, std::size_t) = std::memset;

bool is_empty(const MessageHash& h) { return h.low == 0 && h.high == 0; }

Table& table_of(const MessageHash& hash) { return directory[hash.high >> (64 - TABLE_BITS)]; }

// Where a hash's probe begins in a table of that many slots.
std::uint32_t home_of(const MessageHash& hash, std::uint32_t size) {
    return static_cast<std::uint32_t>(((hash.low >> 32) * size) >> 32);
}

// The slot of hash in t: where it is, or the empty slot where it would go.
std::uint32_t slot_of(const MessageHash* t, std::uint32_t size, const MessageHash& hash) {
    std::uint32_t i = home_of(hash, size);
    while (!is_empty(t[i]) && !(t[i] == hash))
        if (++i == size) i = 0;
    return i;
}

bool within_limit(std::size_t more) {
    return seen_shape.limit_bytes == 0 ||
           (more <= seen_shape.limit_bytes && bytes_held <= seen_shape.limit_bytes - more);
}

// Gives table room for one identity more (or its first slots); false when
// the memory cannot be had, leaving it as it was.
bool grow(Table& table) {
    const std::uint64_t size = table.size == 0 ? FIRST_SLOTS : 2 * (std::uint64_t{table.held} + 1);
    if (size > UINT32_MAX || size > SIZE_MAX / sizeof(MessageHash)) return false;
    const std::size_t bytes = static_cast<std::size_t>(size) * sizeof(MessageHash);
    // The old slots are held until the new ones are filled.
    if (!within_limit(bytes)) return false;
    auto* bigger = static_cast<MessageHash*>(std::malloc(bytes));
    if (bigger == nullptr) return false;
    zero_fill(static_cast<void*>(bigger), 0, bytes);
    for (std::uint32_t i = 0; i < table.size; ++i)
        if (!is_empty(table.slots[i]))
            bigger[slot_of(bigger, static_cast<std::uint32_t>(size), table.slots[i])] = table.slots[i];
    std::free(table.slots);
    bytes_held += bytes - std::size_t{table.size} * sizeof(MessageHash);
    table.slots = bigger;
    table.size = static_cast<std::uint32_t>(size);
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
    if (directory == nullptr) {
        if (!within_limit(SEEN_FIXED_BYTES)) return Seen::no_room;
        directory = static_cast<Table*>(std::calloc(TABLES, sizeof(Table)));
        if (directory == nullptr) return Seen::no_room;
        bytes_held = SEEN_FIXED_BYTES;
    }
    Table& table = table_of(hash);
    if (table.size != 0) {
        const std::uint32_t i = slot_of(table.slots, table.size, hash);
        if (!is_empty(table.slots[i])) return Seen::again;
        if (4 * (std::uint64_t{table.held} + 1) <= 3 * std::uint64_t{table.size}) {
            table.slots[i] = hash;
            ++table.held;
            return Seen::first;
        }
    }
    if (!grow(table)) return Seen::no_room;
    table.slots[slot_of(table.slots, table.size, hash)] = hash;
    ++table.held;
    return Seen::first;
}

void seen_prefetch(const MessageHash& hash) {
    if (directory == nullptr) return;
    const Table& table = table_of(hash);
    if (table.size != 0) __builtin_prefetch(&table.slots[home_of(hash, table.size)]);
}

void seen_clear() {
    if (directory != nullptr)
        for (std::size_t i = 0; i < TABLES; ++i) std::free(directory[i].slots);
    std::free(directory);
    directory = nullptr;
    bytes_held = 0;
    zero_held = false;
}

std::size_t seen_bytes() { return bytes_held; }
