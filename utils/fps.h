// Frame counter and run report.
#pragma once

#include <cstdint>
#include <cstdio>

extern uint8_t optfps;  // set by the torus driver's options; read by nothing

void init_fps();                 // notes the start time, zeroes the count
void next_fps();                 // counts one frame
void aff_fps(const char* argv0); // prints the eleven-line run report

// The report itself, for a given frame count and duration in milliseconds.
void print_report(std::FILE* out, const char* argv0, uint32_t frames, uint32_t duration);

// Whether everything printed on standard output got there (flushing it now).
// If not, says so on standard error, naming what was lost: the report and
// the usage text are all the programs print, so a failure must not pass for
// success.
bool output_written(const char* what);
