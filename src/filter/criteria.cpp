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

// Whether a stored string occurs anywhere in the field, byte for byte. Each
// place is compared 8 bytes at a time and without a branch on the bytes:
// a header's field is new to the branch predictor each time (its lead
// bytes recur at no fixed place), and a search that branched on them, the
// library's included, took a twentieth of a run on one processor.
// Its bench/run rows: those with criteria, most of all -b -h -m.
namespace {
constexpr std::size_t WORD = sizeof(std::uint64_t);

// The word that keeps the first n bytes of another (n at most 8), in the
// order the bytes lie in memory on any machine.
constexpr std::array<std::uint64_t, WORD + 1> KEEP_FIRST = [] {
    std::array<std::uint64_t, WORD + 1> keep{};
    for (std::size_t n = 0; n <= WORD; ++n) {
        std::array<unsigned char, WORD> bytes{};
        for (std::size_t i = 0; i < n; ++i) bytes[i] = 0xFF;
        keep[n] = std::bit_cast<std::uint64_t>(bytes);
    }
    return keep;
}();

std::uint64_t word_at(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, WORD);
    return w;
}

// The field's bytes, with a word's room readable after them: the line's
// own where it has that many bytes after the field, else a copy (written
// as bytes and read as words, which costs more).
struct FieldBytes {
    const char* bytes;
    std::size_t size;
    std::array<char, TITLE_LEN + 1 + WORD> copy;
};

void take_field(std::string_view field, const Line& line, FieldBytes& out) {
    out.size = field.size() < TITLE_LEN + 1 ? field.size() : TITLE_LEN + 1;
    const std::less_equal<const char*> not_after;
    const char* end = line.out.data() + line.out.size();
    if (not_after(line.out.data(), field.data()) && not_after(field.data() + out.size + WORD, end)) {
        out.bytes = field.data();
        return;
    }
    out.copy.fill(0);
    if (out.size > 0) std::memcpy(out.copy.data(), field.data(), out.size);
    out.bytes = out.copy.data();
}

// The slot's words are read where the slot lies: its width, less the zero
// that ends it, rounded up to words, fits in it.
template <std::size_t N>
bool occurs(const FieldBytes& field, const std::array<char, N>& slot) {
    static_assert((N - 1 + WORD - 1) / WORD * WORD <= N);
    constexpr std::size_t MOST_WORDS = (N - 1 + WORD - 1) / WORD;
    std::size_t n = 0;
    while (n < N - 1 && slot[n] != '\0') ++n;
    if (n > field.size) return false;
    const std::size_t words = (n + WORD - 1) / WORD;
    std::uint64_t want[MOST_WORDS], keep[MOST_WORDS];
    for (std::size_t w = 0; w < words; ++w) {
        const std::size_t left = n - WORD * w;
        keep[w] = KEEP_FIRST[left < WORD ? left : WORD];
        want[w] = word_at(slot.data() + WORD * w) & keep[w];
    }
    bool found = false;
    for (std::size_t at = 0; at + n <= field.size; ++at) {
        std::uint64_t differ = 0;
        for (std::size_t w = 0; w < words; ++w) differ |= (word_at(field.bytes + at + WORD * w) ^ want[w]) & keep[w];
        found |= differ == 0;
    }
    return found;
}

template <typename Table>
bool occurs_in(const Table& table, std::string_view field, const Line& line) {
    FieldBytes bytes;
    take_field(field, line, bytes);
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
