// The check that standard output took everything printed on it.
#include "output_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* output_failure()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0)
        return nullptr;
    // An earlier write failed if the flush did not: its errno is gone.
    return flushed || error == 0 ? "write error" : std::strerror(error);
}

bool output_written(const char* what)
{
    const char* failure = output_failure();
    if (failure == nullptr)
        return true;
    std::fprintf(stderr, "Error: cannot write the %s to standard output (%s)\n", what, failure);
    return false;
}
