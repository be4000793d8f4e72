// Runs a program on a console of its own and prints what it left on the
// screen, so that a test can see the characters a console shows rather than
// the bytes a pipe carries.
//
//   console_run.exe [--stdout FILE] [--stderr FILE] [--size COLSxROWS] PROGRAM [ARGS...]
//
// PROGRAM's standard streams are a new pseudo console, but for those sent to
// a FILE. When it has ended, the console's screen buffer down to the
// cursor's row is printed in UTF-8, each row without its trailing blanks and
// without the empty rows at the end; the status is PROGRAM's (125 when this
// tool itself fails).
//
// It takes two processes: this one makes the pseudo console and starts a copy
// of itself on it (--inside), which runs PROGRAM and, still attached after
// PROGRAM has gone, reads the screen.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "support/windows_arguments.h"

// Not in mingw-w64's headers.
#ifndef PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE
#define PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE 0x00020016
#endif

namespace {

constexpr int TOOL_FAILED = 125;

struct Options {
    const wchar_t* stdout_file = nullptr;
    const wchar_t* stderr_file = nullptr;
    // Wide enough that no line wraps, tall enough that nothing scrolls away.
    SHORT cols = 200, rows = 100;
    int program = 0;  // the index of PROGRAM in argv; 0 when missing
};

bool parse_size(const wchar_t* text, SHORT& cols, SHORT& rows) {
    int c = 0, r = 0;
    wchar_t extra = 0;
    if (swscanf(text, L"%dx%d%lc", &c, &r, &extra) != 2 || c < 1 || r < 1 || c > 32767 || r > 32767) return false;
    cols = static_cast<SHORT>(c);
    rows = static_cast<SHORT>(r);
    return true;
}

Options parse(int argc, wchar_t** argv, int first) {
    Options o;
    int i = first;
    for (; i + 1 < argc; i += 2) {
        std::wstring name = argv[i];
        if (name == L"--stdout")
            o.stdout_file = argv[i + 1];
        else if (name == L"--stderr")
            o.stderr_file = argv[i + 1];
        else if (name == L"--size") {
            if (!parse_size(argv[i + 1], o.cols, o.rows)) return o;
        } else
            break;
    }
    if (i < argc && std::wstring(argv[i]).rfind(L"--", 0) != 0) o.program = i;
    return o;
}

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

void put(DWORD which, const std::string& bytes) {
    DWORD wrote = 0;
    WriteFile(GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
}

int fail(const std::wstring& what) {
    put(STD_ERROR_HANDLE, utf8(L"console_run: " + what + L" failed, error " + std::to_wstring(GetLastError()) + L"\n"));
    return TOOL_FAILED;
}

std::wstring command_line(int argc, wchar_t** argv, int from, const std::wstring& head) {
    std::wstring line = head;
    for (int i = from; i < argc; ++i) line += (line.empty() ? L"" : L" ") + quoted_argument(argv[i]);
    return line;
}

HANDLE open_inherited(const wchar_t* name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, 0, nullptr);
}

// The copy of this tool on the pseudo console: PROGRAM, then the screen.
int inside(int argc, wchar_t** argv) {
    Options o = parse(argc, argv, 2);
    HANDLE conin = open_inherited(L"CONIN$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE conout = open_inherited(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (conin == INVALID_HANDLE_VALUE || conout == INVALID_HANDLE_VALUE) return fail(L"opening the console");
    HANDLE out = conout, err = conout;
    if (o.stdout_file && (out = open_inherited(o.stdout_file, GENERIC_WRITE, CREATE_ALWAYS)) == INVALID_HANDLE_VALUE)
        return fail(L"creating the --stdout file");
    if (o.stderr_file && (err = open_inherited(o.stderr_file, GENERIC_WRITE, CREATE_ALWAYS)) == INVALID_HANDLE_VALUE)
        return fail(L"creating the --stderr file");

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = conin;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring line = command_line(argc, argv, o.program, L"");
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return fail(L"starting " + std::wstring(argv[o.program]));
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = TOOL_FAILED;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);

    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(conout, &info)) return fail(L"GetConsoleScreenBufferInfo");
    // A row at a time, as a character may take two cells (it does on
    // Windows, not under wine), so rows would not keep to a count of cells.
    // Each read costs a round trip to the console, so only rows to the
    // cursor's are read: below it nothing was written unless a program moved
    // the cursor up, which the programs run here do not.
    std::wstring screen, row(static_cast<std::size_t>(info.dwSize.X), L' ');
    std::size_t kept = 0;  // the screen's length up to its last row that is not empty
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        DWORD got = 0;
        if (!ReadConsoleOutputCharacterW(conout, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &got))
            return fail(L"ReadConsoleOutputCharacterW");
        std::wstring text = row.substr(0, got);
        text.erase(text.find_last_not_of(L' ') + 1);
        screen += text + L"\n";
        if (!text.empty()) kept = screen.size();
    }
    screen.resize(kept);
    put(STD_OUTPUT_HANDLE, utf8(screen));
    return static_cast<int>(status);
}

using CreatePseudoConsoleFn = HRESULT(WINAPI*)(COORD, HANDLE, HANDLE, DWORD, void**);
using ClosePseudoConsoleFn = void(WINAPI*)(void*);

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc > 1 && std::wstring(argv[1]) == L"--inside") return inside(argc, argv);
    Options o = parse(argc, argv, 1);
    if (o.program == 0) {
        put(STD_ERROR_HANDLE,
            "usage: console_run.exe [--stdout FILE] [--stderr FILE] [--size COLSxROWS] PROGRAM [ARGS...]\n");
        return TOOL_FAILED;
    }

    // Looked up rather than linked, so that the tool starts on any system and
    // says what is missing.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto create_console =
        reinterpret_cast<CreatePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "CreatePseudoConsole")));
    auto close_console =
        reinterpret_cast<ClosePseudoConsoleFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "ClosePseudoConsole")));
    if (!create_console || !close_console) return fail(L"finding CreatePseudoConsole");

    HANDLE input_read, input_write, output_read, output_write;
    if (!CreatePipe(&input_read, &input_write, nullptr, 0) || !CreatePipe(&output_read, &output_write, nullptr, 0))
        return fail(L"CreatePipe");
    // Under wine the console host is a process of its own, which a machine
    // busy with many tests at once sometimes fails to start: tried again.
    void* console = nullptr;
    HRESULT made = E_FAIL;
    for (int attempt = 0; attempt < 5 && FAILED(made); ++attempt) {
        if (attempt > 0) Sleep(500);
        made = create_console(COORD{o.cols, o.rows}, input_read, output_write, 0, &console);
    }
    if (FAILED(made)) return fail(L"CreatePseudoConsole");
    // The console holds its own copies; with ours open its output never ends.
    CloseHandle(input_read);
    CloseHandle(output_write);
    // The console's own rendering of the screen is of no use here (the screen
    // buffer is read instead), but it must be read or the console stalls.
    std::thread drain([output_read] {
        char block[4096];
        DWORD got = 0;
        while (ReadFile(output_read, block, sizeof block, &got, nullptr) && got > 0) {
        }
    });

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string room(size, '\0');
    auto attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(room.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console, nullptr,
                                   nullptr))
        return fail(L"setting up the pseudo console attribute");

    // The copy inside prints the screen on this tool's own standard output
    // and error, handed to it as its standard handles.
    HANDLE self_out = GetStdHandle(STD_OUTPUT_HANDLE), self_err = GetStdHandle(STD_ERROR_HANDLE);
    SetHandleInformation(self_out, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(self_err, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdOutput = self_out;
    si.StartupInfo.hStdError = self_err;
    si.lpAttributeList = attributes;
    std::wstring self(32768, L'\0');
    self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = command_line(argc, argv, 1, quoted_argument(self) + L" --inside");
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr,
                        nullptr, &si.StartupInfo, &pi))
        return fail(L"starting the copy on the pseudo console");
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = TOOL_FAILED;
    GetExitCodeProcess(pi.hProcess, &status);

    close_console(console);
    CloseHandle(input_write);
    drain.join();
    DeleteProcThreadAttributeList(attributes);
    return static_cast<int>(status);
}
