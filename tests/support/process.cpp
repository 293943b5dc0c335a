// Child processes and a private Xvfb server for the end-to-end tests.
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Starts programs with fork and execve under an edited copy of this process's environment, sends
// their output to files in a scratch directory, and gathers status and text once they end. run()
// takes one child from start to finish, while an xserver holds an Xvfb child for its lifetime and
// points clients at it through DISPLAY. A child is reaped either by running(), which wait() polls,
// or by its destructor.
extern char** environ;

// Found on the system when the tests were configured (scripts/sdl-runtimes).
const sdl_runtime kRuntimes[2] = {
    {"classic", "", RT_CLASSIC_MISSING},
    {"compat", RT_COMPAT_DIR, RT_COMPAT_MISSING},
};

namespace {
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty text, with no error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lays the changes over the inherited variables. An empty value removes a variable, so a change
// cannot set one to the empty string.
std::vector<std::string> make_env(const env_changes& changes)
{
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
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

// The pointers lead into v's own strings: v must outlive the result and stay unmodified. The
// closing null is the end mark execve looks for.
std::vector<char*> c_strings(std::vector<std::string>& v)
{
    std::vector<char*> out;
    for (auto& s : v)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}
}  // namespace

namespace {
// Every directory a test process makes, removed when it ends.
struct scratch_dirs {
    std::vector<std::string> made;
    ~scratch_dirs()
    {
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would end the process.
        std::error_code ignored;
        for (const std::string& d : made)
            std::filesystem::remove_all(d, ignored);
    }
};
// Destroyed at normal exit only; a process ended by _exit or a signal skips the removal.
scratch_dirs scratch;
}  // namespace

std::string temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so the string must be writable and afterwards holds
    // the real path.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/rt-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr)
        return "";
    scratch.made.push_back(templ);
    return templ;
}

std::string read_file(const std::string& path)
{
    return slurp(path);
}

// Empty lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

child::child(const std::vector<std::string>& argv, const env_changes& env, const std::string& cwd)
{
    // A directory per child keeps the outputs of children running side by side apart. Files,
    // unlike pipes, also cannot fill up and block a child that nobody is reading from.
    const std::string dir = temp_dir();
    out_path_ = dir + "/out";
    err_path_ = dir + "/err";
    // Copies, since execve takes writable strings. Building them before the fork leaves little but
    // system calls to the child.
    std::vector<std::string> args = argv;
    std::vector<std::string> envs = make_env(env);
    auto cargs = c_strings(args);
    auto cenv = c_strings(envs);
    pid_ = fork();
    if (pid_ == 0) {
        // A process group of its own keeps a Ctrl-C at the terminal from reaching the child along
        // with the tests.
        setpgid(0, 0);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        // A test runner may ignore SIGINT; the programs must see it.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGQUIT, SIG_DFL);
        execve(args[0].c_str(), cargs.data(), cenv.data());
        // _exit, not exit: the forked copy also holds the scratch list, and a normal exit would
        // delete the directories the parent still uses. 127 means the program could not be
        // started, 126 above that its working directory could not be entered.
        _exit(127);
    }
}

child::~child()
{
    if (!done_ && pid_ > 0) {
        // SIGKILL also ends a child that is stopped, so the blocking waitpid after it does not
        // hang on one.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool child::running()
{
    // Once reaped, the pid may be given to another process, so it must not be waited for or
    // signalled again; done_ guards both.
    if (done_)
        return false;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        done_ = true;
        // Death by a signal is reported the way shells do it: SIGKILL, 9, gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

void child::signal(int sig)
{
    if (!done_)
        kill(pid_, sig);
}

run_result child::wait(std::chrono::milliseconds limit)
{
    run_result r;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running()) {
        if (std::chrono::steady_clock::now() > end) {
            r.timed_out = true;
            // The loop goes on after the kill until the child is reaped, so a timed-out run still
            // returns a status and the output written so far.
            kill(pid_, SIGKILL);
        }
        std::this_thread::sleep_for(5ms);
    }
    r.status = status_;
    r.out = slurp(out_path_);
    r.err = slurp(err_path_);
    return r;
}

run_result run(const std::vector<std::string>& argv, const env_changes& env,
               const std::string& cwd, std::chrono::milliseconds limit)
{
    child c(argv, env, cwd);
    return c.wait(limit);
}

xserver::xserver(int depth, int w, int h)
{
    // The server picks a free display itself (-displayfd) and writes its
    // number once it accepts connections: checking for a free number first
    // and starting the server after is two steps that another test, script
    // or user can come between.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0)
        return;
    // At least 3, because the child puts its own files on 0 to 2 and would overwrite a lower
    // descriptor.
    const int inherited = fcntl(ready[1], F_DUPFD, 3);  // without close-on-exec: the server's end
    close(ready[1]);
    if (inherited < 0) {
        close(ready[0]);
        return;
    }
    const std::string screen = std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(depth);
    server_ = std::make_unique<child>(
        std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(inherited), "-screen", "0",
                                 screen, "-noreset", "-nolisten", "tcp"},
        env_changes{}, "");
    // While this process held a write end, a server that died would never produce the end of the
    // pipe, and the loop below would run to its deadline.
    close(inherited);

    // The number and a newline, or the end of the pipe if the server fails.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char text[16];
        const ssize_t n = read(ready[0], text, sizeof text);
        if (n <= 0)
            break;
        number.append(text, static_cast<size_t>(n));
    }
    close(ready[0]);
    // Accepts digits followed by one newline at the very end: "99\n" becomes display ":99", while
    // a lone newline or a number cut short is refused.
    if (number.size() > 1 && number.find_first_not_of("0123456789") == number.size() - 1 &&
        number.back() == '\n' && server_->running()) {
        display_ = ":" + number.substr(0, number.size() - 1);
        ok_ = true;
    } else {
        // Destroying the child kills a server that is still running.
        server_.reset();
    }
}

xserver::~xserver()
{
    if (server_) {
        // A server left stopped by stop() would not act on SIGTERM until continued, so SIGCONT
        // goes first. If it has not ended after five seconds, wait() kills it.
        server_->signal(SIGCONT);
        server_->signal(SIGTERM);
        server_->wait(5s);
    }
}

run_result xserver::client(const std::vector<std::string>& argv)
{
    return run(argv, {{"DISPLAY", display_}}, "", 10s);
}

// Returns the first match if there are several, or "" on timeout. The limit is checked only
// between searches, so a slow last one can overrun it.
std::string xserver::wait_window(const std::string& name, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const run_result r = client({"/usr/bin/xdotool", "search", "--name", name});
        if (r.status == 0 && !r.out.empty())
            return lines_of(r.out).front();
        std::this_thread::sleep_for(50ms);
    }
    return "";
}

// Freezes the server without closing its connections: clients stay connected but get no answers
// until resume().
void xserver::stop()
{
    if (server_)
        server_->signal(SIGSTOP);
}

void xserver::resume()
{
    if (server_)
        server_->signal(SIGCONT);
}

bool make_special_file(const std::string& path, special_file kind)
{
    switch (kind) {
    case special_file::dangling_link:
        return symlink(kMissingTarget, path.c_str()) == 0;
    case special_file::fifo:
        return mkfifo(path.c_str(), 0644) == 0;
    case special_file::directory:
        return mkdir(path.c_str(), 0755) == 0;
    case special_file::socket: {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The path needs room for its closing zero as well, so one exactly as long as sun_path is
        // already too long.
        if (path.size() >= sizeof addr.sun_path)
            return false;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
        // Closing the descriptor leaves the socket's file in place, now with nobody listening
        // behind it.
        close(fd);
        return bound;
    }
    }
    return false;
}
