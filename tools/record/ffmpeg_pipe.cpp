// Starting ffmpeg with posix_spawn and feeding its standard input.
#include "ffmpeg_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Runs a program as a child process and sends it bytes through a pipe on its standard input.
// start_ffmpeg stores the pid and the pipe's write end in the run, feed_ffmpeg can then be called
// repeatedly, and finish_ffmpeg closes the pipe, which tells the child its input has ended, and
// collects its status.
extern char** environ;

std::string find_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With <=, a trailing colon still yields its empty last entry; an empty entry means the
    // current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

bool start_ffmpeg(ffmpeg_run& run, const std::string& program, const std::vector<std::string>& args,
                  std::string& error)
{
    int fds[2];
    // Close-on-exec keeps the original ends out of the child; the copy made on descriptor 0 stays
    // open. A write end left in the child would keep it from seeing end of input.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int failed = posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (failed != 0) {
        close(fds[1]);
        error = "cannot start " + program + ": " + std::strerror(failed);
        return false;
    }
    run.input = fds[1];
    return true;
}

bool feed_ffmpeg(ffmpeg_run& run, const void* data, size_t size, std::string& error)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(run.input, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::string("ffmpeg takes no more frames: ") + std::strerror(errno);
            return false;
        }
        // A pipe may take only part of the data; the loop goes on with the rest.
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool finish_ffmpeg(ffmpeg_run& run, std::string& error)
{
    if (run.input >= 0)
        close(run.input);
    // Marks the pipe as closed, so it is not closed twice.
    run.input = -1;
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::string("cannot wait for ffmpeg: ") + std::strerror(errno);
            return false;
        }
    }
    run.pid = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    error = WIFEXITED(status) ? "ffmpeg failed with status " + std::to_string(WEXITSTATUS(status))
                              : "ffmpeg was ended by signal " + std::to_string(WTERMSIG(status));
    return false;
}
