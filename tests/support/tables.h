// The stored entries of a criteria table, in order, for comparing in tests.
#pragma once

#include <string>
#include <vector>

template <typename Table>
std::vector<std::string> entries(const Table& table) {
    std::vector<std::string> out;
    for (const auto& slot : table) {
        if (slot[0] == '\0') break;
        out.emplace_back(slot.data());
    }
    return out;
}
