// Lines after the run report for whoever compares runs: RINGTUBE_CHECKSUM=1
// adds "Check  : " and the CRC-32 of the last frame (utils/crc32.h), which a
// run of the same number of frames with the default data files shows alike
// on every machine, vector path and SDL runtime and in the browser;
// RINGTUBE_DETAILS=1 adds what made the figure: the engines' vector path,
// SDL's video driver and the SDL libraries the program has loaded. The
// report's own eleven lines never change.
#pragma once

#include <cstdint>
#include <cstdio>

struct extra_lines {
    bool checksum = false;
    bool details = false;
};

// A value of either variable: null, empty or "0" is off, "1" is on. False
// for anything else.
bool parse_switch(const char* text, bool& on);

// Reads both variables. A bad value ends the program here, before any
// display is opened, as a bad RINGTUBE_FPS does.
extra_lines read_extra_lines();

// The lines asked for, on out: the checksum line with crc, then the
// details. Call before close_x: the details ask SDL for its driver.
void print_extra_lines(std::FILE* out, const extra_lines& asked, uint32_t crc);
