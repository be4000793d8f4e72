#include "filter/sender_count.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>

#include "textio/writer.h"

namespace {
struct Sender {
    std::array<char, ID_LEN> id;
    // A long run, or many logs, may hold more than 2^32 messages.
    std::uint64_t count;
    std::uint8_t handle_size;
    std::array<char, HANDLE_LEN> handle;
};

// Senders in the order they first came, found by an open-addressing index
// twice their capacity (0: empty, else the sender's place + 1), so a lookup
// takes a probe or two at most.
constexpr std::size_t INDEX_SIZE = 2 * MAX_SENDERS;
static_assert((INDEX_SIZE & (INDEX_SIZE - 1)) == 0, "the index is masked, not divided");
struct SenderTable {
    std::array<Sender, MAX_SENDERS> senders;
    std::array<std::uint32_t, INDEX_SIZE> index_of;
    std::array<std::uint32_t, MAX_SENDERS> order;
};
// 3.4 MB, taken by the first run that counts and kept: as static data, a
// run under a tight limit of virtual memory (ulimit -v) that counts nothing
// could not start. Where it cannot be had, it holds no sender, and the
// first one fails the run as a full table does.
SenderTable* table = nullptr;
std::size_t sender_count = 0;
std::uint64_t total = 0;

std::size_t hash_of(const std::array<char, ID_LEN>& id) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : id) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

// The handle as the listing shows it: cut at the end of the line, without
// the blanks that fill its column.
std::string_view handle_of(const Line& header, HeaderKind kind, FieldScratch& scratch) {
    std::string_view h = header_field(header, kind, Field::handle, scratch);
    while (!h.empty() && (h.back() == ' ' || h.back() == '\n' || h.back() == '\r')) h.remove_suffix(1);
    return h;
}
}  // namespace

bool clear_sender_counts() {
    if (table == nullptr) table = new (std::nothrow) SenderTable;
    if (table != nullptr) table->index_of.fill(0);
    sender_count = 0;
    total = 0;
    return table != nullptr;
}

bool count_sender(const Line& header, HeaderKind kind) { return count_sender_times(header, kind, 1); }

bool count_sender_times(const Line& header, HeaderKind kind, std::uint64_t messages) {
    if (table == nullptr) return false;
    auto& senders = table->senders;
    auto& index_of = table->index_of;
    FieldScratch scratch;
    std::array<char, ID_LEN> id{};
    header_field(header, kind, Field::id, scratch).copy(id.data(), ID_LEN);
    std::size_t at = hash_of(id) & (INDEX_SIZE - 1);
    while (index_of[at] != 0 && senders[index_of[at] - 1].id != id) at = (at + 1) & (INDEX_SIZE - 1);
    if (index_of[at] == 0) {
        if (sender_count == MAX_SENDERS) return false;
        senders[sender_count] = Sender{id, 0, 0, {}};
        index_of[at] = static_cast<std::uint32_t>(++sender_count);
    }
    Sender& s = senders[index_of[at] - 1];
    s.count += messages;
    total += messages;
    // Home Party headers have no handle: the last one that has stays.
    if (kind != HeaderKind::home_party) {
        std::string_view h = handle_of(header, kind, scratch);
        s.handle_size = static_cast<std::uint8_t>(h.copy(s.handle.data(), HANDLE_LEN));
    }
    return true;
}

// The count right-aligned in 7 columns (wider when it must be), a space.
static std::size_t put_count(char* out, std::uint64_t count) {
    char digits[24];
    std::size_t n = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
    std::size_t pad = n < 7 ? 7 - n : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, digits, n);
    out[pad + n] = ' ';
    return pad + n + 1;
}

// A line a sender, most messages first, equal counts by ID.
static void write_senders(SenderTable& t) {
    auto& order = t.order;
    for (std::size_t i = 0; i < sender_count; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sender_count), [&t](std::uint32_t a, std::uint32_t b) {
        const Sender &x = t.senders[a], &y = t.senders[b];
        return x.count != y.count ? x.count > y.count : std::memcmp(x.id.data(), y.id.data(), ID_LEN) < 0;
    });
    std::array<char, 64> line;
    for (std::size_t i = 0; i < sender_count; ++i) {
        const Sender& s = t.senders[order[i]];
        std::size_t n = put_count(line.data(), s.count);
        std::memcpy(line.data() + n, s.id.data(), ID_LEN);
        n += ID_LEN;
        line[n++] = ' ';
        line[n++] = ' ';
        std::memcpy(line.data() + n, s.handle.data(), s.handle_size);
        n += s.handle_size;
        line[n++] = '\n';
        writer_put({line.data(), n});
        // Each line is a message of its own, so the writer may end there,
        // and copies it before line is made again.
        writer_boundary();
        writer_settle();
    }
}

void write_sender_counts() {
    // Without a table no sender was counted.
    if (table != nullptr) write_senders(*table);
    std::array<char, 64> line;
    std::size_t n = put_count(line.data(), total);
    n += std::string_view("total\n").copy(line.data() + n, 6);
    writer_put({line.data(), n});
    writer_settle();
}
