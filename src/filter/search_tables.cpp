/*
 * Holds the run's search criteria in one global set of tables and tests header lines against them.
 * A header is cut into fields once, then tried against IDs, handles and keywords in that order,
 * and the first match settles it.
 */
#include "filter/search_tables.h"

#include <cstring>
#include <string_view>

#include "filter/header.h"

SearchTables search_tables;

static_assert(sizeof(SearchTables{}.ids[0]) == ID_LEN + 1);
static_assert(sizeof(SearchTables{}.handles[0]) == HANDLE_LEN + 1);
static_assert(KEYWORD_LEN == TITLE_LEN);

void clear_search_tables() {
    // Every slot is emptied, not just the first: otherwise filling slot 0 again would bring an old
    // slot 1 back into the scan.
    for (auto& slot : search_tables.ids) slot[0] = '\0';
    for (auto& slot : search_tables.handles) slot[0] = '\0';
    for (auto& slot : search_tables.keywords) slot[0] = '\0';
}

// Whether a stored string occurs anywhere in the field, byte for byte.
template <typename Table>
static bool occurs_in(const Table& table, const char* field) {
    std::string_view haystack(field);
    for (const auto& slot : table) {
        // An empty string is found in any field, so going on past the end would select every
        // header.
        if (slot[0] == '\0') break;
        if (haystack.find(slot.data()) != std::string_view::npos) return true;
    }
    return false;
}

bool header_selected(const Line& line, HeaderKind kind) {
    // Without criteria nothing is selected; cutting the fields would be wasted.
    if (search_tables.ids[0][0] == '\0' && search_tables.handles[0][0] == '\0' &&
        search_tables.keywords[0][0] == '\0')
        return false;
    HeaderFields fields = extract_fields(line, kind);
    for (const auto& slot : search_tables.ids) {
        if (slot[0] == '\0') break;
        // A shorter stored ID is no prefix match: "ABC0123" against "ABC01234" differs at the
        // eighth byte, zero against "4".
        if (std::strncmp(fields.id.data(), slot.data(), ID_LEN) == 0) return true;
    }
    return occurs_in(search_tables.handles, fields.handle.data()) ||
           occurs_in(search_tables.keywords, fields.title.data());
}
