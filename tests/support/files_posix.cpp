/*
 * Makes uniquely named scratch folders on POSIX and registers each for removal.
 */
#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

std::string scratch_dir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestorin-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the folder's real name.
    if (mkdtemp(tmpl.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder";
        return {};
    }
    remove_when_done(tmpl);
    return tmpl;
}

bool mark_hidden(const std::string&, bool) { return false; }
