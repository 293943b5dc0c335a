// The processes ringtube-bench starts: a demo run with its output captured
// and a time limit, a short command whose output it reads, and a virtual X
// server of its own for the runs that SDL's dummy driver cannot take.
#pragma once

#include <map>
#include <string>
#include <vector>

// The environment of a child: the tool's own, with these changes. An empty
// value removes the variable.
using env_changes = std::map<std::string, std::string>;

struct process_result {
    bool started = false;    // false: it could not be started (why is in err)
    bool timed_out = false;  // killed at the time limit
    int status = -1;         // exit status, or 128 + the signal that ended it
    std::string out;         // standard output
    std::string err;         // standard error
};

// Runs argv (argv[0] a path, or a name looked up in PATH) in directory cwd
// with standard input from /dev/null, killed after limit_seconds.
process_result run_process(const std::vector<std::string>& argv, const env_changes& env,
                           const std::string& cwd, double limit_seconds);

// A fresh directory under the system's temporary directory, and its removal
// with everything in it. Empty when none could be made.
std::string make_temp_dir();
void remove_tree(const std::string& dir);

// A virtual X server that this process started, stopped when this goes.
class virtual_x {
public:
    // Starts Xvfb with one screen of depth bits; check ok(), else why().
    explicit virtual_x(int depth);
    ~virtual_x();
    virtual_x(const virtual_x&) = delete;
    virtual_x& operator=(const virtual_x&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }  // ":5"
    const std::string& why() const { return why_; }

private:
    int pid_ = -1;
    std::string display_;
    std::string why_;
};
