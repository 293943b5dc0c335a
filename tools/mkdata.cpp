// Build-time generator: writes our default image.raw and texture.data into
// the directory given on the command line.
#include "default_data.h"

#include <cstdio>
#include <string>

namespace {
constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsageError = 2;
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return kUsageError;
    }
    std::string error;
    if (!write_default_files(argv[1], error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return kFailed;
    }
    return kOk;
}
