#include "support/run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <windows.h>

#include "support/windows_arguments.h"

namespace {

// Text in a code page turned into the UTF-16 a program is started with.
bool to_wide(const std::string& bytes, UINT code_page, std::wstring& wide) {
    wide.clear();
    if (bytes.empty()) return true;
    const int size = static_cast<int>(bytes.size());
    int n = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n == 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n) == n;
}


// UTF-8 that may hold a surrogate of its own as a 3-byte sequence (the form
// kestorin gives such a unit), so every UTF-16 string can be written.
bool wtf8_to_wide(const std::string& bytes, std::wstring& wide) {
    wide.clear();
    for (std::size_t i = 0; i < bytes.size();) {
        auto b = static_cast<unsigned char>(bytes[i]);
        int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        if (more < 0 || bytes.size() - i <= static_cast<std::size_t>(more)) return false;
        std::uint32_t c = b & (0x7F >> more);
        for (int k = 1; k <= more; ++k) {
            auto t = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((t & 0xC0) != 0x80) return false;
            c = (c << 6) | (t & 0x3F);
        }
        i += 1 + static_cast<std::size_t>(more);
        if (c >= 0x10000) {
            wide += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(c);
        }
    }
    return true;
}

HANDLE inheritable(HANDLE h) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

// A pipe whose ends are not inherited; the child's end is made inheritable
// on its own.
bool make_pipe(HANDLE& read_end, HANDLE& write_end) {
    return CreatePipe(&read_end, &write_end, nullptr, 0) != 0;
}

HANDLE open_for_child(const std::string& path, DWORD access, DWORD disposition) {
    std::wstring wide;
    if (!to_wide(path, CP_UTF8, wide)) return INVALID_HANDLE_VALUE;
    // Backup semantics let a folder be opened, for the runs that read one.
    return CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

void drain(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(from, buffer, sizeof buffer, &n, nullptr) && n > 0) into.append(buffer, n);
}

}  // namespace

RunResult run_kestorin(const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result;
    std::wstring command, wide;
    to_wide(KESTORIN_BINARY, CP_UTF8, wide);
    command = quoted_argument(wide);
    for (const auto& a : args) {
        // As typed on a Japanese system, or as Unicode text; Windows hands it
        // over in UTF-16 either way, whatever the system's code page.
        bool typed = options.arguments_in_utf8 ? wtf8_to_wide(a, wide) : to_wide(a, 932, wide);
        if (!typed) {
            ADD_FAILURE() << "an argument that is no " << (options.arguments_in_utf8 ? "UTF-8" : "CP932")
                          << " text cannot reach a Windows program";
            return result;
        }
        command += L" " + quoted_argument(wide);
    }

    HANDLE child_in = INVALID_HANDLE_VALUE, feed = INVALID_HANDLE_VALUE;
    HANDLE child_out = INVALID_HANDLE_VALUE, out_read = INVALID_HANDLE_VALUE;
    HANDLE child_err = INVALID_HANDLE_VALUE, err_read = INVALID_HANDLE_VALUE;
    bool ok = make_pipe(err_read, child_err) && make_pipe(out_read, child_out);
    if (!ok) {
        ADD_FAILURE() << "CreatePipe failed";
        return result;
    }
    if (options.stdin_file.empty()) {
        ok = make_pipe(child_in, feed);
    } else {
        child_in = open_for_child(options.stdin_file, GENERIC_READ, OPEN_EXISTING);
        ok = child_in != INVALID_HANDLE_VALUE;
    }
    if (ok && options.stdout_broken_pipe) {
        // Nobody will read: the reading end is gone before the child starts.
        CloseHandle(child_out);
        CloseHandle(out_read);
        HANDLE gone = INVALID_HANDLE_VALUE;
        ok = make_pipe(gone, child_out);
        if (ok) CloseHandle(gone);
        out_read = INVALID_HANDLE_VALUE;
    } else if (ok && !options.stdout_file.empty()) {
        CloseHandle(child_out);
        // Append-only access is what ">>" gives: every write goes to the end.
        child_out = options.stdout_append
                        ? open_for_child(options.stdout_file, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS)
                        : open_for_child(options.stdout_file, GENERIC_WRITE, CREATE_ALWAYS);
        ok = child_out != INVALID_HANDLE_VALUE;
    }
    if (!ok) {
        ADD_FAILURE() << "cannot set up the standard streams of the run";
        return result;
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inheritable(child_in);
    startup.hStdOutput = inheritable(child_out);
    startup.hStdError = inheritable(child_err);
    std::wstring cwd;
    if (!options.cwd.empty()) to_wide(options.cwd, CP_UTF8, cwd);
    PROCESS_INFORMATION process{};
    // Under wine on a busy machine the start fails now and then with an
    // internal error (1359, seen once in CI); it is tried again, while any
    // other failure, or one that repeats, fails the test.
    BOOL started = FALSE;
    DWORD error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
        error = started ? 0 : GetLastError();
        if (error != ERROR_INTERNAL_ERROR) break;
    }
    CloseHandle(child_in);
    CloseHandle(child_out);
    CloseHandle(child_err);
    if (!started) {
        ADD_FAILURE() << "CreateProcess failed: " << error;
        for (HANDLE h : {feed, out_read, err_read})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return result;
    }

    // Feed standard input while draining both outputs, so no pipe fills up.
    std::thread feeder([&] {
        if (feed == INVALID_HANDLE_VALUE) return;
        std::size_t fed = 0;
        DWORD n = 0;
        while (fed < options.input.size() &&
               WriteFile(feed, options.input.data() + fed,
                         static_cast<DWORD>(std::min<std::size_t>(options.input.size() - fed, 1u << 20)), &n,
                         nullptr))
            fed += n;
        CloseHandle(feed);
    });
    std::thread out_drain([&] {
        if (out_read == INVALID_HANDLE_VALUE) return;
        drain(out_read, result.out);
        CloseHandle(out_read);
    });
    drain(err_read, result.err);
    CloseHandle(err_read);
    out_drain.join();
    feeder.join();

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // An exit status is a byte; anything larger is an exception code such as
    // 0xC0000005, the nearest thing to a signal.
    if (code <= 255) result.status = static_cast<int>(code);
    else result.signal = static_cast<int>(code);
    return result;
}

bool unprivileged_runs_possible() { return true; }
bool unprivileged_runs_possible(const std::string&) { return true; }

bool runs_without_proc_possible(std::string& why_not) {
    why_not = "Windows has no /proc";
    return false;
}
