#include "filter/criteria.h"

#include <cstring>

#include "filter/templates.h"
#include "messages/catalogue.h"
#include "textio/vector_choice.h"
#include "textio/vectors.h"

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

#if defined(KESTORIN_LANES)
// The field in a zeroed copy long enough for the vectors read at the last
// places a string of the field's width or less can stand.
constexpr std::size_t PADDED = (TITLE_LEN - 1) / 16 * 16 + TITLE_LEN - 1 + 16;

// Where the string s (of size bytes, 1 or more) can stand in the field by its
// first and last bytes, 16 places a compare; the few such places are then
// compared whole. Handles often begin with a byte that many characters
// begin with, so the first byte alone would find many.
static bool occurs_padded(const char* padded, std::size_t n, const char* s, std::size_t size) {
    if (size > n) return false;
    const Lanes first = Lanes::splat(static_cast<std::uint8_t>(s[0]));
    const Lanes last = Lanes::splat(static_cast<std::uint8_t>(s[size - 1]));
    const std::size_t places = n - size + 1;
    for (std::size_t k = 0; k < places; k += 16) {
        // A place past the last has its last byte in the zeros, which s has none of.
        std::uint64_t hits = (Lanes::load(padded + k).eq(first) & Lanes::load(padded + k + size - 1).eq(last)).bits();
        for (; hits != 0; hits &= hits - 1) {
            std::size_t i = k + lowest_bit(hits);
            if (size <= 2 || std::memcmp(padded + i + 1, s + 1, size - 2) == 0) return true;
        }
    }
    return false;
}
#endif

// Whether a stored string occurs anywhere in the field, byte for byte.
// Its bench/run rows: those with criteria, most of all -b -h -m.
template <typename Table>
static bool occurs_in(const Table& table, std::string_view field) {
#if defined(KESTORIN_LANES)
    if (field.size() <= TITLE_LEN && site_uses_vectors(VectorSite::search)) {
        const auto padded = padded_tail<PADDED>(field.data(), field.size());
        for (const auto& slot : table) {
            if (slot[0] == '\0') break;
            if (occurs_padded(padded.bytes.data(), field.size(), slot.data(), std::strlen(slot.data()))) return true;
        }
        return false;
    }
#endif
    for (const auto& slot : table) {
        if (slot[0] == '\0') break;
        if (field.find(slot.data()) != std::string_view::npos) return true;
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
