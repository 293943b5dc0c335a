// Reading a fuzzer's input as the harnesses' arguments: numbers from its
// first bytes, then the rest as data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FuzzInput {
    const uint8_t* data;
    size_t size;

    // The next byte, or 0 past the end.
    uint8_t byte()
    {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    // A number from lo to hi, from the next two bytes.
    int in_range(int lo, int hi)
    {
        const int raw = byte() << 8 | byte();
        return lo + raw % (hi - lo + 1);
    }
    std::vector<uint8_t> rest() const { return std::vector<uint8_t>(data, data + size); }
};

// A harness's own check failed: a crash that libFuzzer keeps as a finding.
#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition))     \
            __builtin_trap(); \
    } while (false)
