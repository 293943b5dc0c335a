// Finding a demo's data file: a user's file in the current directory wins,
// then the build tree's copy next to the program, then the installed default.
#include "datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <system_error>

namespace {
namespace fs = std::filesystem;

constexpr const char* kShareDir = "share/ringtube";
// Debian's games layout, which the package follows: programs in
// <prefix>/games, their data in <prefix>/share/games/ringtube.
constexpr const char* kGamesDir = "games";
constexpr const char* kGamesShareDir = "share/games/ringtube";
constexpr size_t kFirstLinkSize = 256;
constexpr size_t kLongestLink = size_t{1} << 16;

// Where the symbolic link at path leads, as it is written; empty when path
// is no link.
std::string link_target(const std::string& path)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
        return "";
    const fs::path target = fs::read_symlink(path, ec);
    return ec ? "" : target.string();
}

std::vector<std::string> candidates(const std::string& name, const std::string& exe_path)
{
    std::vector<std::string> places = {"./" + name};
    const fs::path dir = fs::path(exe_path).parent_path();
    if (dir.empty())
        return places;
    places.push_back((dir / name).lexically_normal().string());
    // /proc/self/exe has no symbolic links left in it, so dropping "bin/.."
    // on paper leads where the system would.
    const bool games = dir.lexically_normal().filename() == kGamesDir;
    places.push_back(
        (dir / ".." / (games ? kGamesShareDir : kShareDir) / name).lexically_normal().string());
    return places;
}
}  // namespace

data_file_search find_data_file(const std::string& name, const std::string& exe_path,
                                const path_exists& exists)
{
    data_file_search search;
    for (const std::string& place : candidates(name, exe_path)) {
        search.tried.push_back(place);
        if (exists(place)) {
            search.path = place;
            break;
        }
    }
    return search;
}

data_file_search find_data_file(const std::string& name)
{
    // A symbolic link is there even when what it leads to is not: a user's
    // link in the current directory wins, and its fault is reported.
    return find_data_file(name, own_executable(), [](const std::string& place) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(place, ec));
    });
}

std::string own_executable()
{
    // readlink does not say how long the link is: grow until it fits.
    for (size_t size = kFirstLinkSize; size <= kLongestLink; size *= 2) {
        std::string link(size, '\0');
        const ssize_t got = readlink("/proc/self/exe", link.data(), link.size());
        if (got < 0)
            return "";
        if (static_cast<size_t>(got) < link.size()) {
            link.resize(static_cast<size_t>(got));
            return link;
        }
    }
    return "";
}

std::string tried_places(const data_file_search& search)
{
    std::string text;
    for (const std::string& place : search.tried) {
        if (!text.empty())
            text += ", ";
        text += place;
    }
    return text;
}

std::string data_file_message(const char* what, const data_file_error& error)
{
    return "Error: cannot " + error.action + " the " + what + " '" + error.path + "' (" + error.reason + ")";
}

std::string locate_data_file(const std::string& name, data_file_error& error)
{
    const data_file_search found = find_data_file(name);
    if (found.path.empty())
        error = {"find", name, "tried " + tried_places(found)};
    return found.path;
}

std::FILE* open_data_file(const std::string& path, data_file_error& error)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const std::string reason = std::strerror(errno);
        const std::string target = link_target(path);
        error = {"open", path, target.empty() ? reason : "a symbolic link to '" + target + "': " + reason};
        return nullptr;
    }
    struct stat st {};
    const bool stated = fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        error = {"open", path, stated ? "not a regular file" : std::strerror(errno)};
        close(fd);
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    std::FILE* f = flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? nullptr : fdopen(fd, "rb");
    if (f == nullptr) {
        error = {"open", path, std::strerror(errno)};
        close(fd);
    }
    return f;
}
