// Lines after the run report for whoever compares runs: RINGTUBE_CHECKSUM=1
// adds "Check  : " and the CRC-32 of the last frame (utils/crc32.h), which a
// run of the same number of frames with the default data files shows alike
// on every machine, vector path and SDL runtime and in the browser;
// RINGTUBE_DETAILS=1 adds what made the figure: the engines' vector path,
// SDL's video driver and the SDL libraries the program has loaded. The
// report's own eleven lines never change.
#pragma once

#include "run_settings.h"

#include <cstdint>
#include <cstdio>

// The lines asked for, on out: the checksum line with crc, then the
// details. Call before close_x: the details ask SDL for its driver.
void print_extra_lines(std::FILE* out, const extra_lines& asked, uint32_t crc);
