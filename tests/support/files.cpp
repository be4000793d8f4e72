/*
 * Reads and writes whole files in binary under UTF-8 names, and keeps the list of folders to
 * remove at exit.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

std::filesystem::path utf8_path(const std::string& name) {
    // A path made from char8_t is read as UTF-8; from plain char, Windows would use its own code
    // page.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

namespace {
// Removes every scratch folder when the test program ends.
struct ScratchDirs {
    std::vector<std::string> made;
    ~ScratchDirs() {
        // With an error code, a folder that cannot be removed does not throw out of the
        // destructor.
        std::error_code ignored;
        for (const auto& dir : made) std::filesystem::remove_all(utf8_path(dir), ignored);
    }
} scratch_dirs;
}  // namespace

void remove_when_done(const std::string& dir) { scratch_dirs.made.push_back(dir); }

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(utf8_path(path), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::string& path) {
    std::ifstream f(utf8_path(path), std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    // The link itself is looked at, so one whose target is gone still counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(utf8_path(path), ec));
}
