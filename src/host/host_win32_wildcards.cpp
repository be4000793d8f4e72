// The wildcards of -o's InFILEs on Windows, where cmd hands them over as
// typed. A part of a path with "*" or "?" stands for what it fits in the
// folder before it: folders for an inner part, regular files for the last.
// The system's own matching also fits each file's 8.3 short name (so
// "*.log" would take "backup.logold"), so every folder is listed whole and
// each long name matched here. Hidden and system files are left out, as dir
// leaves them out.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string_view>
#include <windows.h>

#include "host/host.h"
#include "host/host_win32.h"

namespace {
// Every name found, one entry after another: the name shown (the pattern's
// folder part as typed, the parts found), a zero, then how it is opened: the
// entry of its folder (a pointer's bytes; null for the first folder) and its
// own part, zero-terminated. The first folder's part is the \\?\ form of its
// full path, and a name is opened by its folders' parts joined by "\", so a
// name keeps its trailing dot or space, which the path's normal form drops.
std::array<char, 8 * 1024 * 1024> found_bytes;
std::size_t found_used = 0;
std::array<char*, 128 * 1024> found_names;
// A name being opened, one for each thread: the filter's workers open the
// small logs of -o at once.
thread_local std::array<char, 3 * HOST_WIDE_NAME_UNITS + 1> open_bytes;
// What the expansion, on the calling thread alone, works in.
std::array<char, 3 * HOST_WIDE_NAME_UNITS + 1> part_bytes;
std::array<wchar_t, HOST_WIDE_NAME_UNITS> part_wide, search_wide, full_wide, compared_a, compared_b;
std::array<char, 4 * MAX_PATH + 1> found_part;

enum class Expansion { none, listed, full };
}  // namespace

static bool is_found(const char* name) {
    const auto at = reinterpret_cast<std::uintptr_t>(name);
    const auto start = reinterpret_cast<std::uintptr_t>(found_bytes.data());
    return at >= start && at < start + found_used;
}

// An entry's own part, and the entry of its folder.
static const char* part_of(const char* entry, const char*& folder) {
    const char* after = entry + std::strlen(entry) + 1;
    std::memcpy(&folder, after, sizeof folder);
    return after + sizeof folder;
}

const char* host_open_form(const char* name) {
    if (!is_found(name)) return name;
    std::size_t size = 0;
    for (const char* entry = name; entry != nullptr;) {
        const char* folder = nullptr;
        const std::size_t n = std::strlen(part_of(entry, folder));
        if (n > 0) size += n + (folder != nullptr ? 1 : 0);
        entry = folder;
    }
    // Too long for any name Windows opens: the name shown, which fails.
    if (size >= open_bytes.size()) return name;
    char* out = open_bytes.data();
    out[size] = '\0';
    for (const char* entry = name; entry != nullptr;) {
        const char* folder = nullptr;
        const char* part = part_of(entry, folder);
        const std::size_t n = std::strlen(part);
        if (n > 0) {
            size -= n;
            std::memcpy(out + size, part, n);
            if (folder != nullptr) out[--size] = '\\';
        }
        entry = folder;
    }
    return out;
}

// A new entry shown as shown_folder + shown_part + separator; nullptr when
// the room is spent.
static char* new_entry(std::string_view shown_folder, std::string_view shown_part, std::string_view separator,
                       const char* folder, std::string_view part) {
    const std::size_t shown = shown_folder.size() + shown_part.size() + separator.size();
    const std::size_t size = shown + 1 + sizeof folder + part.size() + 1;
    if (size > found_bytes.size() - found_used) return nullptr;
    char* entry = found_bytes.data() + found_used;
    char* at = entry;
    for (std::string_view piece : {shown_folder, shown_part, separator}) {
        std::memcpy(at, piece.data(), piece.size());
        at += piece.size();
    }
    *at++ = '\0';
    std::memcpy(at, &folder, sizeof folder);
    at += sizeof folder;
    std::memcpy(at, part.data(), part.size());
    at[part.size()] = '\0';
    found_used += size;
    return entry;
}

// Unit by unit without regard to case, as the file system compares names.
static bool same_unit(wchar_t a, wchar_t b) { return a == b || CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL; }

// The units of the character at text: two for a surrogate pair.
static std::size_t character_units(const wchar_t* text) {
    return text[0] >= 0xD800 && text[0] < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000 ? 2 : 1;
}

// Whether name fits the pattern from p to end: a "*" takes the fewest
// characters it can, and gives back one more each time the rest fails.
static bool fits(const wchar_t* p, const wchar_t* end, const wchar_t* name) {
    const wchar_t* after_star = nullptr;
    const wchar_t* star_took = nullptr;
    while (*name != 0) {
        if (p < end && *p == L'*') {
            after_star = ++p;
            star_took = name;
        } else if (p < end && *p == L'?') {
            ++p;
            name += character_units(name);
        } else if (p < end && same_unit(*p, *name)) {
            ++p;
            ++name;
        } else if (after_star != nullptr) {
            p = after_star;
            star_took += character_units(star_took);
            name = star_took;
        } else {
            return false;
        }
    }
    while (p < end && *p == L'*') ++p;
    return p == end;
}

bool host_wildcard_matches(const wchar_t* pattern, const wchar_t* name) {
    const wchar_t* end = pattern + std::wcslen(pattern);
    if (fits(pattern, end, name)) return true;
    return end - pattern >= 2 && end[-2] == L'.' && end[-1] == L'*' && fits(pattern, end - 2, name);
}

// By the part found without regard to case, as dir orders a folder; parts
// that differ only in case (a case-sensitive folder) by their units.
static bool found_before(const char* a, const char* b) {
    const char* folder = nullptr;
    const wchar_t* wa = host_utf16_of(part_of(a, folder), compared_a.data(), compared_a.size());
    const wchar_t* wb = host_utf16_of(part_of(b, folder), compared_b.data(), compared_b.size());
    if (wa == nullptr || wb == nullptr) return false;
    int order = CompareStringOrdinal(wa, -1, wb, -1, TRUE);
    if (order == CSTR_EQUAL) order = CompareStringOrdinal(wa, -1, wb, -1, FALSE);
    return order == CSTR_LESS_THAN;
}

static bool is_separator(char c) { return c == '\\' || c == '/'; }

static bool has_wildcard(std::string_view part) {
    return part.find('*') != std::string_view::npos || part.find('?') != std::string_view::npos;
}

// The \\?\ form of the full path of the folder part typed before the first
// wildcard (none: the current folder), without a trailing "\", in
// part_bytes; its size, or nothing when it has none.
static bool first_folder(std::string_view head, std::size_t root, std::string_view& path) {
    if (head.size() >= part_bytes.size()) return false;
    std::memcpy(part_bytes.data(), head.data(), head.size());
    part_bytes[head.size()] = '\0';
    std::size_t n = head.size();
    if (root < 4) {
        // Already in the form that is passed on as it is, or made so.
        const wchar_t* given = host_utf16_of(head.empty() ? "." : part_bytes.data(), part_wide.data(), part_wide.size());
        if (given == nullptr) return false;
        constexpr std::size_t room = 8;  // for \\?\UNC\ in front
        wchar_t* full = full_wide.data() + room;
        const DWORD got = GetFullPathNameW(given, static_cast<DWORD>(full_wide.size() - room), full, nullptr);
        if (got == 0 || got >= full_wide.size() - room) return false;
        if (full[0] == L'\\' && full[1] == L'\\') {
            // \\server\share\... becomes \\?\UNC\server\share\...
            if (full[2] != L'?' && full[2] != L'.') {
                full -= 6;
                std::wmemcpy(full, L"\\\\?\\UNC", 7);
            }
        } else {
            full -= 4;
            std::wmemcpy(full, L"\\\\?\\", 4);
        }
        n = host_utf8_of(full, part_bytes.data(), part_bytes.size());
    }
    while (n > 0 && part_bytes[n - 1] == '\\') --n;
    path = std::string_view(part_bytes.data(), n);
    return true;
}

// The folders (an inner part) or regular files (the last) in folder whose
// names fit the pattern, each a new entry from listed on, sorted.
static Expansion add_fitting(const char* folder, std::string_view shown_folder, const wchar_t* pattern,
                             std::string_view separator, bool last, std::size_t& listed) {
    const std::size_t group = listed;
    const wchar_t* path = host_utf16_of(host_open_form(folder), search_wide.data(), search_wide.size() - 2);
    if (path == nullptr) return Expansion::none;
    std::wcscat(search_wide.data(), L"\\*");
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(search_wide.data(), &data);
    if (search == INVALID_HANDLE_VALUE) return Expansion::none;
    do {
        const bool is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (is_folder == last || (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0) continue;
        if (std::wcscmp(data.cFileName, L".") == 0 || std::wcscmp(data.cFileName, L"..") == 0) continue;
        if (!host_wildcard_matches(pattern, data.cFileName)) continue;
        const std::size_t n = host_utf8_of(data.cFileName, found_part.data(), found_part.size());
        const std::string_view part(found_part.data(), n);
        char* entry = listed + 1 < found_names.size() ? new_entry(shown_folder, part, separator, folder, part) : nullptr;
        if (entry == nullptr) {
            FindClose(search);
            return Expansion::full;
        }
        found_names[listed++] = entry;
    } while (FindNextFileW(search, &data));
    FindClose(search);
    std::sort(found_names.begin() + static_cast<std::ptrdiff_t>(group),
              found_names.begin() + static_cast<std::ptrdiff_t>(listed), found_before);
    return Expansion::listed;
}

// A part without wildcards after one with them: taken as typed, "." and
// ".." as the system takes them; the last part only where it is a file.
static Expansion add_typed(const char* folder, std::string_view shown_folder, std::string_view part,
                           std::string_view separator, bool last, std::size_t& listed) {
    const char* opened_in = folder;
    std::string_view own = part;
    if (part == "." || part == "..") {
        own = {};
        if (part == "..") {
            const char* above = nullptr;
            part_of(folder, above);
            if (above != nullptr) opened_in = above;
            else own = part;
        }
    }
    if (listed + 1 >= found_names.size()) return Expansion::full;
    char* entry = new_entry(shown_folder, part, separator, opened_in, own);
    if (entry == nullptr) return Expansion::full;
    if (last) {
        const wchar_t* wide = host_utf16_of(host_open_form(entry), search_wide.data(), search_wide.size());
        const DWORD attributes = wide != nullptr ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return Expansion::none;
    }
    found_names[listed++] = entry;
    return Expansion::listed;
}

// One InFILE: its names found from listed on, or none listed when it holds no
// wildcard or fits nothing.
static Expansion expand(std::string_view name, std::size_t& listed) {
    // A root the parts begin after: \\?\ and \\.\ (whose "?" is none), or a
    // drive.
    std::size_t root = 0;
    if (name.substr(0, 8) == "\\\\?\\UNC\\") root = 8;
    else if (name.substr(0, 4) == "\\\\?\\" || name.substr(0, 4) == "\\\\.\\") root = 4;
    else if (name.size() >= 2 && name[1] == ':') root = 2;
    std::size_t first = root;
    for (std::size_t at = root;; ++at) {
        if (at == name.size() || is_separator(name[at])) {
            if (has_wildcard(name.substr(first, at - first))) break;
            if (at == name.size()) return Expansion::none;
            first = at + 1;
        }
    }
    const std::size_t start = listed;
    if (listed + 1 >= found_names.size()) return Expansion::full;
    const std::string_view head = name.substr(0, first);
    std::string_view path;
    if (!first_folder(head, root, path)) return Expansion::none;
    char* folder = new_entry(head, "", "", nullptr, path);
    if (folder == nullptr) return Expansion::full;
    found_names[listed++] = folder;
    // Each part in turn, over every folder the parts before it found; each
    // level's names replace the folders they were found in, in order.
    for (std::size_t at = first; at < name.size();) {
        std::size_t end = at;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const std::string_view part = name.substr(at, end - at);
        const std::string_view separator = name.substr(end, end < name.size() ? 1 : 0);
        const bool last = end + 1 >= name.size();
        const bool wild = has_wildcard(part);
        const wchar_t* pattern = nullptr;
        if (wild) {
            if (part.size() >= part_bytes.size()) return Expansion::none;
            std::memcpy(part_bytes.data(), part.data(), part.size());
            part_bytes[part.size()] = '\0';
            pattern = host_utf16_of(part_bytes.data(), part_wide.data(), part_wide.size());
            if (pattern == nullptr) return Expansion::none;
        }
        const std::size_t level_end = listed;
        for (std::size_t i = start; i < level_end; ++i) {
            const char* in = found_names[i];
            const Expansion e = wild ? add_fitting(in, in, pattern, separator, last, listed)
                                     : add_typed(in, in, part, separator, last, listed);
            if (e == Expansion::full) return e;
        }
        std::copy(found_names.begin() + static_cast<std::ptrdiff_t>(level_end),
                  found_names.begin() + static_cast<std::ptrdiff_t>(listed),
                  found_names.begin() + static_cast<std::ptrdiff_t>(start));
        listed = start + (listed - level_end);
        if (listed == start) return Expansion::none;
        at = end + 1;
    }
    return Expansion::listed;
}

bool host_expand_wildcards(char* const* names, int count, char* const*& expanded, int& expanded_count,
                           const char*& failed) {
    expanded = names;
    expanded_count = count;
    found_used = 0;
    std::size_t listed = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t group = listed;
        Expansion e = expand(names[i], listed);
        if (e != Expansion::listed) listed = group;
        if (e != Expansion::full && listed == group) {
            // No wildcard, or nothing it fits: the name as typed.
            if (listed + 1 < found_names.size()) found_names[listed++] = names[i];
            else e = Expansion::full;
        }
        if (e == Expansion::full) {
            failed = names[i];
            return false;
        }
    }
    found_names[listed] = nullptr;
    expanded = found_names.data();
    expanded_count = static_cast<int>(listed);
    return true;
}
