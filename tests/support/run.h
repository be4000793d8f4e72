// Runs the built kestorin binary as a user would.
#pragma once

#include <string>
#include <functional>
#include <vector>

struct RunResult {
    int status = -1;      // exit status; -1 when ended by a signal
    int signal = 0;       // the signal that ended it, else 0
    std::string out;      // every byte of standard output
    std::string err;      // every byte of standard error
};

struct RunOptions {
    std::string input;            // fed to standard input through a pipe
    std::string cwd;              // working folder; empty: the test's own
    std::string stdin_file;       // when set, standard input is this file instead
    std::string stdout_file;      // when set, standard output goes to this file
    bool stdout_append = false;   // open stdout_file for appending (">>")
    bool ignore_sigpipe = false;  // start the program with SIGPIPE ignored
    bool stdout_broken_pipe = false;  // standard output is a pipe nobody reads
    // Windows: the arguments are UTF-8 text (else CP932, as typed on a
    // Japanese system); POSIX passes the bytes as they are.
    bool arguments_in_utf8 = false;
    // POSIX only:
    int open_file_limit = 0;      // when set, the most descriptors the program may hold
    long file_size_limit = 0;     // when set, the largest file the program may write (ulimit -f)
    int process_limit = 0;        // when set, the most processes and threads its user may have (ulimit -u)
    long address_space_limit = 0;  // when set, the most bytes of address space the program may take (ulimit -v)
    bool closed_stdin = false;    // the program starts with this standard stream closed
    bool closed_stdout = false;
    bool closed_stderr = false;
    bool nonblocking_pipes = false;  // standard input and output are non-blocking pipes
    // Run as the user nobody when the tests run as root, so that a file's
    // permissions hold for the program as for any user.
    bool unprivileged = false;
    // POSIX: this copy of the program is run instead of the built one (one
    // the user nobody can reach, say).
    std::string program;
    // Linux, as root: run in a mount namespace of its own without /proc.
    bool without_proc = false;
    // POSIX: this signal is sent to the program once it has run so long.
    int send_signal = 0;
    long signal_after_us = 0;
    // POSIX: standard error is a pseudo-terminal in raw mode (no CR added to
    // a newline), as a person at a terminal sees it; err gets its bytes.
    bool error_on_terminal = false;
    // POSIX: when set, the program's whole environment ("NAME=value").
    std::vector<std::string> environment;
};

// Whether a run with unprivileged set can start the program at all: the
// user nobody must reach the binary through its folders (a build under a
// folder only root may enter cannot). Always true where unprivileged means
// nothing (Windows, or tests not run as root).
bool unprivileged_runs_possible();
// The same for that program.
bool unprivileged_runs_possible(const std::string& program);

// Whether a run with without_proc set can be made here (root, and mount
// namespaces allowed); when not, why.
bool runs_without_proc_possible(std::string& why_not);

// args do not include the program name.
RunResult run_kestorin(const std::vector<std::string>& args, const RunOptions& options = {});

// For inputs too large to hold: standard input is fed from source, which
// fills the buffer it is given and answers how many bytes it put there (0 at
// the end); every byte of standard output goes to sink as it comes. out of
// the result stays empty.
// options may name a working folder (cwd) and a file for standard output
// (stdout_file, stdout_append), which the sink then never sees.
RunResult run_kestorin_streaming(const std::vector<std::string>& args,
                                 const std::function<std::size_t(char*, std::size_t)>& source,
                                 const std::function<void(const char*, std::size_t)>& sink,
                                 const RunOptions& options = {});
