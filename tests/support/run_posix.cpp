/*
 * Starts the program under test in a forked child, joined to the test by pipes, files or a
 * pseudo-terminal, and gathers its output and the way it ended. Both runs make the pipes and the
 * argument list, fork, set up the streams in the child and hand over to exec_kestorin; the parent
 * closes the child's ends, moves the data and calls wait_for last. run_kestorin does the moving in
 * one poll loop and keeps all output in memory, while run_kestorin_streaming uses two threads
 * beside the caller's. Two probes fork a child of their own to find out whether the special setups
 * work here.
 */
#include "support/run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#endif
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
bool write_all(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// For use in the child alone. _exit skips the exit handlers and stdio buffers copied from the test
// program, which would otherwise run or be written twice. The run then shows status 127, and the
// message lands in err if standard error was already redirected.
void fail_child(const char* what) {
    perror(what);
    _exit(127);
}

void redirect_to_file(const std::string& path, int fd, int flags) {
    int f = open(path.c_str(), flags, 0666);
    if (f < 0 || dup2(f, fd) < 0) fail_child(path.c_str());
    close(f);
}
// Pipes for the child's three standard streams.
bool make_pipes(int in[2], int out[2], int err[2]) {
    // Close-on-exec: a run started from another thread meanwhile must not
    // inherit them, or this run's input would never end.
    if (pipe2(in, O_CLOEXEC) == 0 && pipe2(out, O_CLOEXEC) == 0 && pipe2(err, O_CLOEXEC) == 0) return true;
    // This marks the test as failed but does not leave the function, so the caller goes on to
    // return a result with status -1 and signal 0.
    ADD_FAILURE() << "pipe failed";
    return false;
}

// A pseudo-terminal whose slave end passes bytes as they are written.
bool open_terminal(int& master, int& slave) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    termios mode{};
    if (slave < 0 || tcgetattr(slave, &mode) != 0) return false;
    cfmakeraw(&mode);
    return tcsetattr(slave, TCSANOW, &mode) == 0;
}

std::vector<std::string> command_line(const std::vector<std::string>& args, const RunOptions& options) {
    std::vector<std::string> text{options.program.empty() ? std::string(KESTORIN_BINARY) : options.program};
    text.insert(text.end(), args.begin(), args.end());
    return text;
}

// execv's view of the strings, which must outlive it.
std::vector<char*> argv_of(std::vector<std::string>& text) {
    std::vector<char*> argv;
    for (auto& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}
// Soft and hard limit are set alike, so a program without privileges cannot raise its own limit
// again.
void limit(int resource, long most) {
    rlimit l{static_cast<rlim_t>(most), static_cast<rlim_t>(most)};
    if (setrlimit(resource, &l) != 0) fail_child("setrlimit");
}

// In the child, its streams in place: closes every pipe end (and the
// standard streams asked for) and becomes kestorin.
void exec_kestorin(std::vector<char*>& argv, int in[2], int out[2], int err[2], const RunOptions& options = {}) {
    // The copies dup2 made at 0 to 2 do not carry the close-on-exec flag, so they stay open for
    // the program while the originals go.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // The program starts with its standard streams alone, whatever the test
    // program was given (ctest leaves descriptors of its own open).
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    // Last, so that the limits are the program's alone, not the runner's.
    if (options.open_file_limit > 0) limit(RLIMIT_NOFILE, options.open_file_limit);
    if (options.file_size_limit > 0) limit(RLIMIT_FSIZE, options.file_size_limit);
    // This limit counts all processes of the user, not just this one's children, and does not bind
    // root. run_kestorin has changed user by now, so with unprivileged set it is nobody's count
    // that matters.
    if (options.process_limit > 0) limit(RLIMIT_NPROC, options.process_limit);
    if (options.address_space_limit > 0) limit(RLIMIT_AS, options.address_space_limit);
    if (options.closed_stdin) close(0);
    if (options.closed_stdout) close(1);
    if (options.closed_stderr) close(2);
    // With an empty list the program inherits the test's environment; otherwise the list replaces
    // it whole, and nothing is added to it.
    if (options.environment.empty()) {
        execv(argv[0], argv.data());
    } else {
        std::vector<std::string> text = options.environment;
        std::vector<char*> envp;
        for (auto& e : text) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
    }
    // Reached when the exec call failed, since a successful one does not return.
    fail_child("execv");
}

// In the parent: how the child ended.
void wait_for(pid_t pid, RunResult& result) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // One of the two fields is set and the other keeps its default: exit code 2 gives status 2 and
    // signal 0, while death by SIGPIPE gives status -1 and that signal's number.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
}

// In the parent: the ends that now belong to the child.
void close_child_ends(int in[2], int out[2], int err[2]) {
    // If the parent kept the write ends, its reads would never come to an end; if it kept the read
    // end, writing to a program that has gone would not fail.
    close(in[0]);
    close(out[1]);
    close(err[1]);
}
}  // namespace

bool unprivileged_runs_possible(const std::string& program) {
    if (geteuid() != 0) return true;
    pid_t pid = fork();
    if (pid == 0) {
        constexpr uid_t NOBODY = 65534;
        // The user is changed last, because afterwards the process may no longer change its
        // groups. access goes by the real user, which setuid called by root changes too. All this
        // happens in a child, so the test program stays root.
        bool ok = setgroups(0, nullptr) == 0 && setgid(NOBODY) == 0 && setuid(NOBODY) == 0 &&
                  access(program.c_str(), X_OK) == 0;
        _exit(ok ? 0 : 1);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0;
}

bool unprivileged_runs_possible() {
    static const bool possible = unprivileged_runs_possible(KESTORIN_BINARY);
    return possible;
}

namespace {
// In the child: a mount namespace of its own, where /proc is gone.
bool leave_proc() {
#ifdef __linux__
    // The mounts are made private before /proc is taken away; with shared propagation the unmount
    // would reach the system's own namespace. MNT_DETACH lets it succeed while /proc is in use.
    return unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           umount2("/proc", MNT_DETACH) == 0;
#else
    return false;
#endif
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define KESTORIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTORIN_SANITIZED 1
#endif
#endif

bool runs_without_proc_possible(std::string& why_not) {
#ifdef KESTORIN_SANITIZED
    // The sanitizers' runtime reads /proc to start at all.
    why_not = "a sanitized build cannot start without /proc";
    return false;
#endif
    pid_t pid = fork();
    // The probe also looks for /proc/self afterwards, so an unmount that uncovers another /proc
    // counts as a failure.
    if (pid == 0) _exit(leave_proc() && access("/proc/self", F_OK) != 0 ? 0 : 1);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) return true;
    why_not = "no mount namespace without /proc can be made here (it takes root and unshare)";
    return false;
}

RunResult run_kestorin(const std::vector<std::string>& args, const RunOptions& options) {
    RunResult result;
    int in[2], out[2], err[2];
    if (!make_pipes(in, out, err)) return result;
    std::vector<std::string> argv_text = command_line(args, options);
    std::vector<char*> argv = argv_of(argv_text);
    int master = -1, slave = -1;
    if (options.error_on_terminal && !open_terminal(master, slave)) {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }

    pid_t pid = fork();
    if (pid == 0) {
        // An ignored signal stays ignored across exec, and the parent ignores SIGPIPE from its
        // first run on. Without the reset, later programs would start with it ignored.
        if (options.ignore_sigpipe) signal(SIGPIPE, SIG_IGN);
        else signal(SIGPIPE, SIG_DFL);
        // Done before the files are opened, so relative stdin_file and stdout_file names, and a
        // relative program path, are taken from cwd.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) fail_child("chdir");
        if (options.stdin_file.empty()) dup2(in[0], 0);
        else redirect_to_file(options.stdin_file, 0, O_RDONLY);
        if (options.stdout_broken_pipe) {
            int broken[2];
            if (pipe(broken) != 0 || dup2(broken[1], 1) < 0) fail_child("pipe");
            // With both originals closed, no read end is left, and the program's first write meets
            // a broken pipe.
            close(broken[0]);
            close(broken[1]);
        } else if (options.stdout_file.empty()) {
            dup2(out[1], 1);
        } else {
            redirect_to_file(options.stdout_file, 1,
                             O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC));
        }
        dup2(options.error_on_terminal ? slave : err[1], 2);
        if (options.nonblocking_pipes) {
            fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
            fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
        }
        // Leaving /proc takes root, so it comes before the change of user. The redirected files
        // are already open by then, so nobody's permissions do not apply to them.
        if (options.without_proc && !leave_proc()) fail_child("unshare");
        if (options.unprivileged && geteuid() == 0) {
            constexpr uid_t NOBODY = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) fail_child("setuid");
        }
        exec_kestorin(argv, in, out, err, options);
    }
    close_child_ends(in, out, err);
    // The terminal's master reads as ended (EIO) once the program has closed it.
    if (options.error_on_terminal) {
        // While the test still held the slave, the master would not read as ended. The master then
        // takes the place of err[0], and the loop below treats it like a pipe.
        close(slave);
        close(err[0]);
        err[0] = master;
    }

    // Feed standard input while draining both outputs, so no pipe fills up.
    signal(SIGPIPE, SIG_IGN);
    std::size_t fed = 0;
    int in_fd = in[1];
    if (options.input.empty()) {
        close(in_fd);
        in_fd = -1;
    } else {
        // A blocking write of a large input would wait for room while the program waits for its
        // output to be drained, and neither would go on.
        fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    std::string* sinks[] = {&result.out, &result.err};
    int outs[] = {out[0], err[0]};
    int open_outs = 2;
    char buffer[65536];
    const auto signal_at = std::chrono::steady_clock::now() + std::chrono::microseconds(options.signal_after_us);
    bool signal_due = options.send_signal != 0;
    while (open_outs > 0 || in_fd >= 0) {
        pollfd fds[3];
        int n = 0;
        for (int i = 0; i < 2; ++i)
            if (outs[i] >= 0) fds[n++] = {outs[i], POLLIN, 0};
        if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
        int wait_ms = -1;
        if (signal_due) {
            // Cut to whole milliseconds, so the signal may go out up to one early: with 1500 us,
            // poll waits 1 ms, the rest counts as 0 and the signal is sent. If the streams end
            // before that, none is sent. The child is not yet waited for, so pid still names it.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(signal_at - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, options.send_signal);
                signal_due = false;
            } else {
                wait_ms = static_cast<int>(left.count());
            }
        }
        if (poll(fds, static_cast<nfds_t>(n), wait_ms) <= 0) continue;
        for (int k = 0; k < n; ++k) {
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == in_fd) {
                ssize_t w = write(in_fd, options.input.data() + fed, options.input.size() - fed);
                if (w > 0) fed += static_cast<std::size_t>(w);
                // EAGAIN means no room yet. Another error, such as EPIPE from a program that
                // closed its input, counts the rest as fed, so that the loop can end.
                if (w < 0 && errno != EAGAIN) fed = options.input.size();
                if (fed == options.input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[k].fd != outs[i]) continue;
                ssize_t r = read(outs[i], buffer, sizeof buffer);
                if (r > 0) {
                    sinks[i]->append(buffer, static_cast<std::size_t>(r));
                } else {
                    // Both the end of a pipe (0) and the terminal's EIO (-1) come here.
                    close(outs[i]);
                    outs[i] = -1;
                    --open_outs;
                }
            }
        }
    }
    wait_for(pid, result);
    return result;
}

RunResult run_kestorin_streaming(const std::vector<std::string>& args,
                                 const std::function<std::size_t(char*, std::size_t)>& source,
                                 const std::function<void(const char*, std::size_t)>& sink,
                                 const RunOptions& options) {
    RunResult result;
    int in[2], out[2], err[2];
    if (!make_pipes(in, out, err)) return result;
    std::vector<std::string> argv_text = command_line(args, options);
    std::vector<char*> argv = argv_of(argv_text);

    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) fail_child("chdir");
        dup2(in[0], 0);
        if (options.stdout_file.empty()) {
            dup2(out[1], 1);
        } else {
            redirect_to_file(options.stdout_file, 1,
                             O_WRONLY | O_CREAT | (options.stdout_append ? O_APPEND : O_TRUNC));
        }
        dup2(err[1], 2);
        // No options are passed on, so limits, closed streams and a separate environment have no
        // effect in a streaming run.
        exec_kestorin(argv, in, out, err);
    }
    close_child_ends(in, out, err);
    signal(SIGPIPE, SIG_IGN);
    // Blocking writes get a thread of their own so that they cannot hold up the reading below.
    // source runs on this thread and sink on the caller's, so state the two share needs its own
    // locking.
    std::thread feeder([fd = in[1], &source] {
        std::vector<char> buffer(1 << 20);
        for (std::size_t n; (n = source(buffer.data(), buffer.size())) > 0;) {
            if (!write_all(fd, buffer.data(), n)) break;
        }
        close(fd);
    });
    std::thread errors([fd = err[0], &result] {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) result.err.append(buffer, static_cast<std::size_t>(n));
        close(fd);
    });
    std::vector<char> buffer(1 << 20);
    for (ssize_t n; (n = read(out[0], buffer.data(), buffer.size())) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        sink(buffer.data(), static_cast<std::size_t>(n));
    }
    close(out[0]);
    // With stdout_file set, the loop above ends almost at once and the feeding goes on until here.
    // Both joins must come before the return, as the threads use source and result by reference.
    feeder.join();
    errors.join();
    wait_for(pid, result);
    return result;
}
