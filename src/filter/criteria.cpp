#include "filter/criteria.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>

#include "filter/templates.h"
#include "messages/catalogue.h"

SearchTables search_tables;

void clear_search_tables() {
    for (auto& slot : search_tables.ids) slot[0] = '\0';
    for (auto& slot : search_tables.handles) slot[0] = '\0';
    for (auto& slot : search_tables.keywords) slot[0] = '\0';
}

// The first empty slot of a table, or nullptr when all are in use.
template <typename Table>
static auto* free_slot(Table& table) {
    for (auto& slot : table)
        if (slot[0] == '\0') return &slot;
    return static_cast<typename Table::value_type*>(nullptr);
}

template <std::size_t N>
static void store(std::array<char, N>& slot, std::string_view text) {
    std::size_t n = text.copy(slot.data(), N - 1);
    slot[n] = '\0';
}

template <typename Table>
static bool add_text(Table& table, std::string_view text, MessageId when_full) {
    auto* slot = free_slot(table);
    if (slot == nullptr) {
        emit_message(when_full);
        return false;
    }
    store(*slot, text);
    return true;
}

bool add_keyword(std::string_view text) {
    return add_text(search_tables.keywords, text, MessageId::too_many_keywords);
}

bool add_handle(std::string_view text) {
    return add_text(search_tables.handles, text, MessageId::too_many_handles);
}

bool add_id(std::string_view text) {
    // Checked before the table, so a bad ID is only skipped even when it is full.
    const char* id = normalize_id(text);
    if (id == nullptr) return true;
    return add_text(search_tables.ids, id, MessageId::too_many_ids);
}

const char* normalize_id(std::string_view text) {
    static std::array<char, ID_LEN + 1> normal;
    bool valid = text.size() == TPL_ID.size();
    for (std::size_t i = 0; valid && i < TPL_ID.size(); ++i) {
        char c = text[i];
        if (TPL_ID[i] == 'A') {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            valid = c >= 'A' && c <= 'Z';
        } else {
            valid = c >= '0' && c <= '9';
        }
        normal[i] = c;
    }
    if (!valid) {
        emit_message(MessageId::illegal_id);
        return nullptr;
    }
    normal[ID_LEN] = '\0';
    return normal.data();
}

// Whether a stored string occurs anywhere in the field, byte for byte. The
// places where its first and its last byte both stand are found 8 at a
// time in plain words, and only those are compared whole: the library's
// search (memchr of the first byte, memcmp at each) branched at every
// place its first byte stands, which in a handle of kana is most of them,
// and the branch predictor cannot learn a header's bytes from the last
// header's: on one processor it took a twentieth of the 1% run.
// Its bench/run rows: those with criteria, most of all -b -h -m.
namespace {
constexpr std::size_t WORD = sizeof(std::uint64_t);
constexpr std::uint64_t ONES = 0x0101010101010101, HIGHS = 0x8080808080808080;

// The 8 bytes at p as a number whose lowest byte is p's first, on any machine.
std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, WORD);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t reversed = 0;
        for (std::size_t i = 0; i < WORD; ++i) reversed |= (w >> 8 * i & 0xFF) << 8 * (WORD - 1 - i);
        w = reversed;
    }
    return w;
}

// The word that keeps the first n bytes of another.
constexpr std::uint64_t keep_first(std::size_t n) {
    return n >= WORD ? ~std::uint64_t{0} : (std::uint64_t{1} << 8 * n) - 1;
}

// The top bit of each byte of x that is zero, and of no other byte.
constexpr std::uint64_t zero_bytes(std::uint64_t x) { return ~(((x & ~HIGHS) + ~HIGHS) | x) & HIGHS; }

// The field's bytes where they lie in the line, and the end of what may be
// read there: a word that would reach past it is the word that ends there,
// moved down. Copying the field would cost more than the search (bytes
// written one way and read back as words stall the load).
struct FieldBytes {
    const char* bytes;
    std::size_t size;
    const char* end;
};

std::uint64_t word_in(const FieldBytes& field, const char* p) {
    const auto left = static_cast<std::size_t>(field.end - p);
    return left >= WORD ? word_at(p) : word_at(field.end - WORD) >> 8 * (WORD - left);
}

// False when the field's bytes are not the line's: a field that takes in
// the newline of a CR LF line (the field has no CR), or a line shorter than
// a word.
bool take_field(std::string_view field, const Line& line, FieldBytes& out) {
    const char* start = line.out.data();
    const char* end = start + line.out.size();
    if (line.out.size() < WORD) return false;
    const std::less_equal<const char*> not_after;
    if (not_after(start, field.data()) && not_after(field.data() + field.size(), end)) {
        out = {field.data(), field.size(), end};
        return true;
    }
    // A copy that takes in the newline: the line's last bytes, unless the
    // line ends in CR LF.
    if (field.empty() || field.back() != '\n' || line.crlf || line.out.back() != '\n' ||
        field.size() > line.out.size())
        return false;
    out = {end - field.size(), field.size(), end};
    return true;
}

// The slot's words are read where the slot lies: its width, less the zero
// that ends it, rounded up to words, fits in it.
template <std::size_t N>
bool occurs(const FieldBytes& field, const std::array<char, N>& slot) {
    static_assert((N - 1 + WORD - 1) / WORD * WORD <= N);
    constexpr std::size_t MOST_WORDS = (N - 1 + WORD - 1) / WORD;
    std::size_t n = 0;
    while (n < N - 1 && slot[n] != '\0') ++n;
    if (n == 0 || n > field.size) return n == 0;
    const std::size_t words = (n + WORD - 1) / WORD;
    std::uint64_t want[MOST_WORDS], keep[MOST_WORDS];
    for (std::size_t w = 0; w < words; ++w) {
        keep[w] = keep_first(n - WORD * w);
        want[w] = word_at(slot.data() + WORD * w) & keep[w];
    }
    const std::uint64_t first = ONES * static_cast<std::uint8_t>(slot[0]);
    const std::uint64_t last = ONES * static_cast<std::uint8_t>(slot[n - 1]);
    const std::size_t places = field.size - n + 1;
    for (std::size_t at = 0; at < places; at += WORD) {
        std::uint64_t ends =
            zero_bytes((word_in(field, field.bytes + at) ^ first) | (word_in(field, field.bytes + at + n - 1) ^ last));
        if (places - at < WORD) ends &= keep_first(places - at);
        for (; ends != 0; ends &= ends - 1) {
            const std::size_t place = at + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
            std::uint64_t differ = 0;
            for (std::size_t w = 0; w < words; ++w)
                differ |= (word_in(field, field.bytes + place + WORD * w) ^ want[w]) & keep[w];
            if (differ == 0) return true;
        }
    }
    return false;
}

template <typename Table>
bool occurs_in(const Table& table, std::string_view field, const Line& line) {
    FieldBytes bytes;
    if (!take_field(field, line, bytes)) {
        for (const auto& slot : table) {
            if (slot[0] == '\0') break;
            if (field.find(slot.data()) != std::string_view::npos) return true;
        }
        return false;
    }
    for (const auto& slot : table) {
        if (slot[0] == '\0') break;
        if (occurs(bytes, slot)) return true;
    }
    return false;
}
}  // namespace

// The first 8 bytes of the field against a stored ID, ending early at a zero
// in either, as strncmp compares them; the field ends in zeros.
static bool same_id(std::string_view field, const char* stored) {
    for (std::size_t i = 0; i < ID_LEN; ++i) {
        char c = i < field.size() ? field[i] : '\0';
        if (c != stored[i]) return false;
        if (c == '\0') return true;
    }
    return true;
}

bool header_selected(const Line& line, HeaderKind kind) {
    // Only the fields that some criterion looks at are cut, and in place.
    FieldScratch scratch;
    if (search_tables.ids[0][0] != '\0') {
        std::string_view id = header_field(line, kind, Field::id, scratch);
        for (const auto& slot : search_tables.ids) {
            if (slot[0] == '\0') break;
            if (same_id(id, slot.data())) return true;
        }
    }
    if (search_tables.handles[0][0] != '\0' &&
        occurs_in(search_tables.handles, header_field(line, kind, Field::handle, scratch), line))
        return true;
    return search_tables.keywords[0][0] != '\0' &&
           occurs_in(search_tables.keywords, header_field(line, kind, Field::title, scratch), line);
}
