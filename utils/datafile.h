// Where a demo finds its data file: the current directory first, then the
// default that was installed with the program, found from the program's own
// location so that an installed tree can be moved.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

struct data_file_search {
    std::string path;                // the file to open; empty when found nowhere
    std::vector<std::string> tried;  // every place looked at, in order
};

using path_exists = std::function<bool(const std::string&)>;

// Looks for name in ./, then in the executable's directory (the build tree,
// where the data files sit next to the programs), then in
// <executable's directory>/../share/ringtube, or ../share/games/ringtube when
// that directory is called games (Debian's layout). An empty exe_path gives the
// current directory only. A place that exists wins, even if it cannot be read:
// the program then reports that place. A symbolic link exists, whether or not
// what it leads to does.
data_file_search find_data_file(const std::string& name, const std::string& exe_path,
                                const path_exists& exists);

// The same for the running program, located through /proc/self/exe.
data_file_search find_data_file(const std::string& name);

// The running program's own path, or "" when the system does not tell.
std::string own_executable();

// The places tried, for a message: "./a, /x/bin/a, /x/share/ringtube/a".
std::string tried_places(const data_file_search& search);

// Why a demo could not use its data file. Every failure of either demo's
// file comes back as one of these, and data_file_message words it.
struct data_file_error {
    std::string action;  // what could not be done: "find", "open" or "read"
    std::string path;    // the file's name, or where it was opened
    std::string reason;  // the system's words, or ours
};

// "Error: cannot <action> the <what> '<path>' (<reason>)", what being
// the file's part in the demo ("background picture").
std::string data_file_message(const char* what, const data_file_error& error);

// The path of name found by find_data_file; empty, with error set, when it
// is nowhere.
std::string locate_data_file(const std::string& name, data_file_error& error);

// Opens a data file for reading, refusing anything but a regular file before
// it could wait on it: a FIFO, a device or a directory. On failure returns
// nullptr with error set ("not a regular file", or the system's reason,
// after "a symbolic link to '<target>': " when path is a link).
std::FILE* open_data_file(const std::string& path, data_file_error& error);
