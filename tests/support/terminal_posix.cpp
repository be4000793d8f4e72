/*
 * Runs the program in a forked child and gathers what it writes to standard output and standard
 * error, with the latter on a raw pseudo-terminal or a pipe. Arguments and environment are laid
 * out before the fork, and the child then puts its streams in place and executes the program. The
 * parent drops its copies of the child's ends, polls both reading ends until each has ended, and
 * only then waits for the exit status, so a child with much output cannot block on a full pipe.
 */
#include "support/terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The terminal's slave end, in raw mode: bytes pass as they are written.
bool open_terminal(int& master, int& slave) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave < 0) return false;
    termios mode{};
    if (tcgetattr(slave, &mode) != 0) return false;
    cfmakeraw(&mode);
    return tcsetattr(slave, TCSANOW, &mode) == 0;
}

[[noreturn]] void fail_child(const char* what) {
    perror(what);
    // _exit skips the exit handlers and stdio buffers that fork copied from the test process.
    _exit(127);
}

void open_as(const std::string& path, int fd, int flags) {
    int f = open(path.c_str(), flags, 0666);
    if (f < 0 || dup2(f, fd) < 0) fail_child(path.c_str());
    close(f);
}
}  // namespace

bool locale_exists(const char* name) {
    // Copied, because a later setlocale call may overwrite the string returned here.
    const std::string was = std::setlocale(LC_CTYPE, nullptr);
    const bool exists = std::setlocale(LC_CTYPE, name) != nullptr;
    std::setlocale(LC_CTYPE, was.c_str());
    return exists;
}

RunResult run_kestorin_at_terminal(const std::vector<std::string>& args, const TerminalOptions& options) {
    RunResult result;
    int master = -1, slave = -1, out[2], err[2];
    if (options.error_on_terminal && !open_terminal(master, slave)) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return result;
    }
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    std::vector<std::string> text{KESTORIN_BINARY};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"LC_ALL=" + options.locale};
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) fail_child("chdir");
        open_as(options.stdin_file.empty() ? "/dev/null" : options.stdin_file, 0, O_RDONLY);
        if (options.stdout_file.empty()) dup2(out[1], 1);
        else open_as(options.stdout_file, 1, O_WRONLY | O_CREAT | O_TRUNC);
        // Standard error is switched last: a failed chdir or open is reported on the test's own,
        // while a failed execve lands in result.err with status 127.
        dup2(options.error_on_terminal ? slave : err[1], 2);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execve(argv[0], argv.data(), envp.data());
        fail_child("execve");
    }
    // While the parent held a writing end, the reads below would never see the end of the data.
    close(out[1]);
    close(err[1]);
    if (slave >= 0) close(slave);
    // The terminal's master answers EIO once the program's end is closed.
    int ends[] = {out[0], options.error_on_terminal ? master : err[0]};
    std::string* sinks[] = {&result.out, &result.err};
    if (options.error_on_terminal) close(err[0]);
    else if (master >= 0) close(master);
    int open_ends = 2;
    char buffer[65536];
    while (open_ends > 0) {
        pollfd fds[2];
        int n = 0;
        // Ended descriptors are left out, so positions shift: once out[0] is done, fds[0] holds
        // ends[1]. Hence the match by descriptor below.
        for (int fd : ends)
            if (fd >= 0) fds[n++] = {fd, POLLIN, 0};
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0) continue;
        for (int k = 0; k < n; ++k) {
            // A hang-up sets revents too, though only POLLIN was asked for, so the read below gets
            // to see the end.
            if (fds[k].revents == 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (fds[k].fd != ends[i]) continue;
                ssize_t r = read(ends[i], buffer, sizeof buffer);
                if (r < 0 && errno == EINTR) continue;
                if (r > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(r));
                } else {
                    close(ends[i]);
                    ends[i] = -1;
                    --open_ends;
                }
            }
        }
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    return result;
}
