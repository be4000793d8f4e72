#include "support/files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <windows.h>

std::string scratch_dir() {
    // No mkdtemp here: a name of this process's id and a counter, taken only
    // when the folder did not exist yet. Ids come round again soon (under
    // wine most of all), so a name whose folder an earlier process is still
    // removing (access denied until it is gone) is passed over too.
    static std::atomic<unsigned> made{0};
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
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) break;
    }
    ADD_FAILURE() << "cannot make a scratch folder";
    return {};
}

bool mark_hidden(const std::string& path, bool system) {
    const DWORD marks = FILE_ATTRIBUTE_HIDDEN | (system ? FILE_ATTRIBUTE_SYSTEM : 0);
    const std::wstring wide = utf8_path(path).wstring();
    return SetFileAttributesW(wide.c_str(), marks) && (GetFileAttributesW(wide.c_str()) & marks) == marks;
}
