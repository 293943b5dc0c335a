// Child processes of ringtube-bench: fork and exec, output into files of a
// scratch directory, and a wait bounded by a time limit.
#include "bench_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {
using clock_type = std::chrono::steady_clock;

// A child that cannot exec reports it with this status.
constexpr int kExecFailed = 127;

std::string slurp(const std::string& path)
{
    // A file that cannot be read gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> make_env(const env_changes& changes)
{
    // The map keeps one entry for each name, so a change replaces the inherited value instead of
    // standing beside it. Splitting at the first '=' leaves later ones in the value.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : changes) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : vars)
        out.push_back(k + "=" + v);
    return out;
}

// The pointers reach into the strings of v, so v must outlive the result and stay unchanged
// meanwhile. exec needs the null at the end.
std::vector<char*> c_strings(std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (std::string& s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

int decoded_status(int raw)
{
    // A child killed by SIGKILL, signal 9, gives 137, as a shell would report it.
    if (WIFEXITED(raw))
        return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw))
        return 128 + WTERMSIG(raw);
    return -1;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void exec_child(char** argv, char** envp, const char* cwd, int in, int out, int err)
{
    setpgid(0, 0);  // its own group: the time limit ends whatever it started
    // The descriptors passed in are close-on-exec and vanish at execvpe; the copies made on 0, 1
    // and 2 stay open for the program.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // This comes before the exec, so a relative argv[0] containing a slash is resolved from cwd,
    // not from the tool's own directory.
    if (cwd[0] != '\0' && chdir(cwd) != 0)
        _exit(kExecFailed);
    // The name is looked up in the PATH of this process, not in the one envp holds. The call
    // returns only on failure.
    execvpe(argv[0], argv, envp);
    const char* why = strerror(errno);
    (void)!write(2, "cannot run ", 11);
    (void)!write(2, argv[0], strlen(argv[0]));
    (void)!write(2, ": ", 2);
    (void)!write(2, why, strlen(why));
    (void)!write(2, "\n", 1);
    // _exit rather than exit: the child shares copies of the parent's stdio buffers and exit
    // handlers, which must not be flushed or run here.
    _exit(kExecFailed);
}
}  // namespace

std::string make_temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ringtube-bench-XXXXXX";
    // mkdtemp replaces the X's in place, so templ holds the real name once it succeeds.
    return mkdtemp(templ.data()) != nullptr ? templ : "";
}

void remove_tree(const std::string& dir)
{
    std::error_code ignored;
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

process_result run_process(const std::vector<std::string>& argv, const env_changes& env,
                           const std::string& cwd, double limit_seconds)
{
    process_result r;
    const std::string scratch = make_temp_dir();
    if (scratch.empty()) {
        r.err = std::string("cannot make a temporary directory: ") + std::strerror(errno);
        return r;
    }
    // Output goes to files rather than pipes, so a child that prints a lot never blocks waiting
    // for this process to read.
    const std::string out_path = scratch + "/out", err_path = scratch + "/err";
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // All strings and pointer arrays are made before the fork, because allocating memory in the
    // child is not async-signal-safe. The copies live until the function returns.
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = make_env(env);
    std::vector<char*> cargs = c_strings(args);
    std::vector<char*> cenv = c_strings(envs);
    const pid_t pid = in >= 0 && out >= 0 && err >= 0 ? fork() : -1;
    if (pid == 0)
        exec_child(cargs.data(), cenv.data(), cwd.c_str(), in, out, err);
    // Saved at once, since the close calls below may change errno before the message is built.
    const int fork_errno = errno;
    for (int fd : {in, out, err})
        if (fd >= 0)
            close(fd);
    if (pid < 0) {
        r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(fork_errno);
        remove_tree(scratch);
        return r;
    }
    r.started = true;
    const auto deadline = clock_type::now() + std::chrono::duration<double>(limit_seconds);
    int raw = 0;
    for (;;) {
        // With WNOHANG the result is 0 while the child still runs, so the loop looks every 5 ms
        // and can watch the deadline between looks.
        const pid_t done = waitpid(pid, &raw, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            break;
        if (clock_type::now() >= deadline) {
            r.timed_out = true;
            // The negative pid addresses the whole group that exec_child set up, including
            // programs the child started. The blocking wait after it collects the child, so no
            // zombie is left.
            kill(-pid, SIGKILL);
            waitpid(pid, &raw, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.status = decoded_status(raw);
    // Read only after the wait has ended; a run killed at the limit still gives what it had
    // written so far.
    r.out = slurp(out_path);
    r.err = slurp(err_path);
    remove_tree(scratch);
    return r;
}

// Ends in one of two states: display_ set and the server running under pid_, or display_ empty,
// why_ set and pid_ at -1.
virtual_x::virtual_x(int depth)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        why_ = std::string("cannot make a pipe: ") + std::strerror(errno);
        return;
    }
    // Xvfb writes the display number it took to the descriptor -displayfd
    // names, once it accepts connections; -noreset because SDL 1.2
    // connects twice.
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0",
                                     "640x480x" + std::to_string(depth), "-noreset", "-nolisten", "tcp"};
    std::vector<char*> cargs = c_strings(args);
    std::vector<std::string> envs = make_env({});
    std::vector<char*> cenv = c_strings(envs);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 3);  // dup2 clears close-on-exec on the copy
        exec_child(cargs.data(), cenv.data(), "", in, quiet, quiet);
    }
    // The parent must give up its own write end: while it held one, the read below would never see
    // the end of the pipe if Xvfb died.
    close(fds[1]);
    close(in);
    close(quiet);
    if (pid < 0) {
        why_ = std::string("cannot start Xvfb: ") + std::strerror(errno);
        close(fds[0]);
        return;
    }
    pid_ = pid;
    std::string number;
    const auto deadline = clock_type::now() + std::chrono::seconds(20);
    while (clock_type::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits in slices of 100 ms so that the deadline is tested even when nothing arrives.
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        const ssize_t got = read(fds[0], &c, 1);
        // The newline completes the number, so "5\n" gives display ":5"; an end of file or a read
        // error stops the loop as well.
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) {
        display_ = ":" + number;
        return;
    }
    // An end of the pipe without a number: Xvfb has gone, or is going.
    int raw = 0;
    bool ended = false;
    // Allows about a second, 100 times 10 ms, for the exit to be collected, because its status
    // tells a missing program from one that failed.
    for (int i = 0; i < 100 && !ended; ++i) {
        ended = waitpid(pid_, &raw, WNOHANG) == pid_;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended)
        why_ = "Xvfb did not start within 20 seconds";
    else if (decoded_status(raw) == kExecFailed)
        why_ = "Xvfb is not installed (Debian package xvfb)";
    else
        why_ = "Xvfb stopped as it started (status " + std::to_string(decoded_status(raw)) + ")";
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &raw, 0);
    }
    // The process has been collected and its number may be reused, so the destructor must not
    // signal it.
    pid_ = -1;
}

virtual_x::~virtual_x()
{
    // Needed because kill with -1 would signal every process it may reach, and with 0 this
    // process's own group.
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    int raw = 0;
    // SIGTERM lets the server shut down in order, within about two seconds. Once the loop has
    // collected it, the waitpid below returns -1 instead of 0, and SIGKILL is skipped.
    for (int i = 0; i < 200 && waitpid(pid_, &raw, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(pid_, &raw, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &raw, 0);
    }
}
