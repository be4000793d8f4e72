#include "filter/criteria.h"

#include <cstdint>
#include <cstring>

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
// library's included, took a tenth of a run on one processor.
// Its bench/run rows: those with criteria, most of all -b -h -m.
template <std::size_t N>
static bool occurs(std::string_view field, const std::array<char, N>& slot) {
    constexpr std::size_t WORDS = (N + 7) / 8;
    std::size_t n = 0;
    while (n < N - 1 && slot[n] != '\0') ++n;
    if (n == 0 || n > field.size()) return n == 0;
    // The slot and the field in rooms a word longer, so that every word
    // read is there; what lies past the stored string is masked off.
    std::array<char, WORDS * 8> needle{}, ones{};
    std::memcpy(needle.data(), slot.data(), n);
    std::memset(ones.data(), 0xFF, n);
    std::array<char, TITLE_LEN + 1 + 8> bytes{};
    const std::size_t size = field.size() < TITLE_LEN + 1 ? field.size() : TITLE_LEN + 1;
    std::memcpy(bytes.data(), field.data(), size);
    const std::size_t words = (n + 7) / 8;
    std::uint64_t want[WORDS], mask[WORDS];
    for (std::size_t w = 0; w < words; ++w) {
        std::memcpy(&want[w], needle.data() + 8 * w, 8);
        std::memcpy(&mask[w], ones.data() + 8 * w, 8);
    }
    bool found = false;
    for (std::size_t at = 0; at + n <= size; ++at) {
        std::uint64_t differ = 0;
        for (std::size_t w = 0; w < words; ++w) {
            std::uint64_t have;
            std::memcpy(&have, bytes.data() + at + 8 * w, 8);
            differ |= (have ^ want[w]) & mask[w];
        }
        found |= differ == 0;
    }
    return found;
}

template <typename Table>
static bool occurs_in(const Table& table, std::string_view field) {
    for (const auto& slot : table) {
        if (slot[0] == '\0') break;
        if (occurs(field, slot)) return true;
    }
    return false;
}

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
        occurs_in(search_tables.handles, header_field(line, kind, Field::handle, scratch)))
        return true;
    return search_tables.keywords[0][0] != '\0' &&
           occurs_in(search_tables.keywords, header_field(line, kind, Field::title, scratch));
}
