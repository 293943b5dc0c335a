// Temporary files renamed into place, and their removal on a signal.
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {
// The open temporary's name, for the signal handler: a fixed buffer, as
// a handler may only read memory that is there already.
char pending[PATH_MAX + 1];
// Tells the handler whether pending holds a name to remove. It is set only once the whole name is
// copied, and cleared only after the temporary has been renamed or unlinked.
volatile std::sig_atomic_t have_pending = 0;

// The signal is blocked while its handler runs, so the raise takes effect on return. By then the
// default action is back, and the parent process sees a death by that signal.
extern "C" void remove_and_end(int sig)
{
    if (have_pending != 0)
        unlink(pending);
    std::signal(sig, SIG_DFL);
    raise(sig);
}

// "out/a.png" gives "out", "/a.png" gives "/" and "a.png" gives ".".
std::string directory_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// path itself, or where a symbolic link at path leads.
std::string target_of(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    // With a null buffer realpath allocates the result, which is freed below. It fails for a link
    // that leads nowhere, and path itself is then used.
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string target = real;
    std::free(real);
    return target;
}
}  // namespace

std::string unwritable(const std::string& path)
{
    const std::string target = target_of(path);
    const std::string dir = directory_of(target);
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return "its directory '" + dir + "' is not there (" + std::strerror(errno) + ")";
    if (!S_ISDIR(st.st_mode))
        return "'" + dir + "' is not a directory";
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return "its directory '" + dir + "' may not be written (" + std::strerror(errno) + ")";
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return "it is there and is not a regular file";
        // A rename asks only for rights on the directory, so this test is what keeps a
        // write-protected file from being replaced.
        if (access(target.c_str(), W_OK) != 0)
            return "it is there and may not be written (" + std::string(std::strerror(errno)) + ")";
    }
    return {};
}

void remove_output_on_signals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction sa {};
        sa.sa_handler = remove_and_end;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);  // a write to a closed pipe fails with EPIPE instead
}

bool open_output(output_file& out, const std::string& path, std::string& error)
{
    out = output_file{};
    out.path = target_of(path);
    const size_t slash = out.path.rfind('/');
    const std::string base = slash == std::string::npos ? out.path : out.path.substr(slash + 1);
    // Being in the same directory keeps the later rename within one file system. "out/a.png" gives
    // "out/.a.png.XXXXXX", and mkstemp fills in the X's in place.
    out.temporary = directory_of(out.path) + "/." + base + ".XXXXXX";
    // pending has PATH_MAX + 1 bytes, so a name of PATH_MAX characters still fits with its
    // terminating zero.
    if (out.temporary.size() > PATH_MAX) {
        error = "cannot write '" + path + "': its name is too long";
        return false;
    }
    // The permissions a new file gets, or those of the file it replaces.
    const mode_t mask = umask(0);
    // umask can only be read by setting it, so the old mask is put back at once. A mask of 022
    // makes the mode below 0644.
    umask(mask);
    out.mode = 0666 & ~mask;
    struct stat st {};
    if (stat(out.path.c_str(), &st) == 0)
        out.mode = st.st_mode & 07777;

    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);  // the handler sees the name whole or not at all
    const int fd = mkstemp(out.temporary.data());
    if (fd >= 0) {
        std::memcpy(pending, out.temporary.c_str(), out.temporary.size() + 1);
        have_pending = 1;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        error = "cannot write beside '" + path + "': " + std::strerror(errno);
        return false;
    }
    out.stream = fdopen(fd, "wb");
    if (out.stream == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        close(fd);
        discard_output(out);
        return false;
    }
    return true;
}

bool commit_output(output_file& out, std::string& error)
{
    bool ok = true;
    // A null stream means the caller closed it and something else wrote the file by name, so the
    // mode is then set by name too.
    if (out.stream != nullptr) {
        ok = std::fflush(out.stream) == 0 && fchmod(fileno(out.stream), out.mode) == 0;
        const int flush_errno = errno;
        // fclose stands first in the condition so that the stream is closed even when the flush or
        // fchmod failed.
        ok = std::fclose(out.stream) == 0 && ok;
        out.stream = nullptr;
        if (!ok)
            errno = errno != 0 ? errno : flush_errno;
    } else {
        ok = chmod(out.temporary.c_str(), out.mode) == 0;
    }
    if (ok)
        ok = rename(out.temporary.c_str(), out.path.c_str()) == 0;
    if (!ok) {
        error = "cannot write '" + out.path + "': " + std::strerror(errno);
        discard_output(out);
        return false;
    }
    have_pending = 0;
    return true;
}

void discard_output(output_file& out)
{
    if (out.stream != nullptr) {
        std::fclose(out.stream);
        out.stream = nullptr;
    }
    if (!out.temporary.empty())
        unlink(out.temporary.c_str());
    have_pending = 0;
}
