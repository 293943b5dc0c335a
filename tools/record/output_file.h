// Writing an output without ever leaving part of it under its name: a
// temporary file beside it, renamed over it once complete, and removed on
// a failure or when a signal ends the program.
#pragma once

#include <cstdio>
#include <string>

struct output_file {
    std::string path;       // where the file goes: the output, or the file a link to it leads to
    std::string temporary;  // where it is written meanwhile
    std::FILE* stream = nullptr;
    unsigned mode = 0;      // its permissions once in place
};

// Why path cannot take a file: its directory is missing or may not be
// written, or path is something other than a regular file, or a file that
// may not be written. Empty when it can.
std::string unwritable(const std::string& path);

// Removes the temporary file of the output open at the time when SIGINT,
// SIGTERM, SIGHUP or SIGQUIT end the program (which then ends by the
// signal, as it would have).
void remove_output_on_signals();

// Creates the temporary file for path. False, with error set, when it cannot.
bool open_output(output_file& out, const std::string& path, std::string& error);
// Closes the temporary file and renames it to its path; on failure removes it.
bool commit_output(output_file& out, std::string& error);
// Closes and removes the temporary file.
void discard_output(output_file& out);
