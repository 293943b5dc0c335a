// Frame counter and run report.
#pragma once

#include <cstdint>

extern uint8_t optfps;  // set by the torus driver's options; read by nothing

void init_fps();                 // notes the start time, zeroes the count
void next_fps();                 // counts one frame
void aff_fps(const char* argv0); // prints the eleven-line run report
