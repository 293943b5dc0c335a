// The checksums that runs of the demos with their default data files end
// on (RINGTUBE_CHECKSUM=1): the same on every machine, vector path and SDL
// runtime and in the browser. Each was computed with zlib's CRC-32 over the
// frame that the tests' SDL spy captured, independently of the demos' own
// CRC, and is listed in docs/benchmark.md.
#pragma once

#include <cstring>

struct expected_checksum {
    const char* demo;
    int depth;  // bits per pixel drawn
    int frames;
    const char* checksum;
};

constexpr expected_checksum kExpectedChecksums[] = {
    {"ringspin", 16, 1, "219d1edb"},      {"ringspin", 32, 1, "62abf678"},
    {"tubewarp", 16, 1, "02c2f35c"},      {"ringspin", 16, 100, "48470eb9"},
    {"ringspin", 32, 100, "cbd3e466"},    {"tubewarp", 16, 100, "7eb18f71"},
    {"ringspin", 16, 1000, "cffb24be"},   {"ringspin", 32, 1000, "722479d2"},
    {"tubewarp", 16, 1000, "c59321f3"},   {"ringspin", 16, 10000, "0cd2ef3c"},
    {"ringspin", 32, 10000, "6d1db027"},  {"tubewarp", 16, 10000, "1c41a6b5"},
    {"ringspin", 16, 20000, "5ae8c821"},  {"ringspin", 32, 20000, "4c3878fe"},
    {"tubewarp", 16, 20000, "6385e558"},  {"ringspin", 16, 100000, "3fcacaae"},
    {"ringspin", 32, 100000, "afd92d34"}, {"tubewarp", 16, 100000, "e02e470e"},
};

// The checksum a run of demo at depth for frames frames ends on, or null
// when none is listed for that many frames.
inline const char* expected_checksum_of(const char* demo, int depth, int frames)
{
    for (const expected_checksum& e : kExpectedChecksums)
        if (std::strcmp(e.demo, demo) == 0 && e.depth == depth && e.frames == frames)
            return e.checksum;
    return nullptr;
}
