// The check that standard output took everything printed on it.
#include "output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

bool output_written(const char* what)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0)
        return true;
    // An earlier write failed if the flush did not: its errno is gone.
    std::fprintf(stderr, "Error: cannot write the %s to standard output (%s)\n", what,
                 flushed || error == 0 ? "write error" : std::strerror(error));
    return false;
}
