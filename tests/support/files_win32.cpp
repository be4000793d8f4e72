#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <windows.h>

std::string scratch_dir() {
    // No mkdtemp here: a name of this process's id and a counter, taken only
    // when the folder did not exist yet.
    static unsigned made = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string name = "kestorin-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(made++);
        const auto path = base / name;
        const std::u8string u8 = path.u8string();
        std::string dir(u8.begin(), u8.end());
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            remove_when_done(dir);
            return dir;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    ADD_FAILURE() << "cannot make a scratch folder";
    return {};
}
