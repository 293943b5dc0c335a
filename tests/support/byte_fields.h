// Bytes of file headers written out in tests and fuzzing seeds: little- and
// big-endian fields, and runs of zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

inline std::string le(uint64_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * i));
    return out;
}

inline std::string be(uint64_t v, int bytes)
{
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(v >> (8 * i));
    return out;
}

inline std::string zeros(size_t n) { return std::string(n, '\0'); }
