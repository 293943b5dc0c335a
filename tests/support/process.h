// Test support: running the real programs as a user would, with their
// output captured, and a private virtual X server to run them on.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct run_result {
    int status = -1;      // exit status, or 128 + signal number
    std::string out;      // standard output
    std::string err;      // standard error
    bool timed_out = false;
};

// The environment of a child: the test's own, with these changes. An empty
// value removes the variable.
using env_changes = std::map<std::string, std::string>;

// A child process started in the background; its output goes to files.
class child {
public:
    child(const std::vector<std::string>& argv, const env_changes& env, const std::string& cwd);
    ~child();
    child(const child&) = delete;
    child& operator=(const child&) = delete;

    int pid() const { return pid_; }
    bool running();                               // not yet exited
    void signal(int sig);
    run_result wait(std::chrono::milliseconds limit);  // kills with SIGKILL past the limit

private:
    int pid_ = -1;
    std::string out_path_, err_path_;
    bool done_ = false;
    int status_ = -1;
};

// Runs argv to completion (killed after limit).
run_result run(const std::vector<std::string>& argv, const env_changes& env = {},
               const std::string& cwd = "", std::chrono::milliseconds limit = std::chrono::seconds(30));

// An Xvfb server of its own, screen 0 at the given depth; -noreset because
// SDL 1.2 connects twice.
class xserver {
public:
    explicit xserver(int depth, int w = 640, int h = 480);
    ~xserver();
    bool ok() const { return ok_; }
    const std::string& display() const { return display_; }
    // Runs an X client (xdotool, xwd...) against this server.
    run_result client(const std::vector<std::string>& argv);
    // Waits for a window whose name matches, returns its id ("" on time-out).
    std::string wait_window(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Stops the server (SIGSTOP), as a hung server or a stalled link does:
    // its clients' requests go unanswered until resume.
    void stop();
    void resume();

private:
    std::unique_ptr<child> server_;
    std::string display_;
    bool ok_ = false;
};

// The two SDL 1.2 runtimes users have: the classic library and the
// compatibility layer over SDL2, selected through LD_LIBRARY_PATH.
struct sdl_runtime {
    const char* name;
    const char* library_path;  // "" for the classic library
    const char* missing;       // why the system lacks it, "" when it has it
};
extern const sdl_runtime kRuntimes[2];

// A fresh empty directory under the system's temporary directory.
std::string temp_dir();

// The whole of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

// Splits text into lines (without their newlines).
std::vector<std::string> lines_of(const std::string& text);

// Files that are no regular files, for data files a program must refuse
// without waiting on them. The socket is bound and left without a listener;
// the dangling link leads to kMissingTarget, which is not there.
enum class special_file { fifo, socket, directory, dangling_link };
bool make_special_file(const std::string& path, special_file kind);
inline const char* const kMissingTarget = "moved-away.data";
