// Frame counter and run report.
#pragma once

#include <cstdint>
#include <cstdio>

extern uint8_t optfps;  // set by the torus driver's options; read by nothing

void init_fps();                 // notes the start time, zeroes the count
void next_fps();                 // counts one frame
void aff_fps(const char* argv0); // prints the eleven-line run report

// At most this many frames a second from the next init_fps on; 0, the
// default, for no limit.
void set_fps_limit(int frames_per_second);

// With a limit, holds the frame about to be presented until its turn: one
// period after the turn of the one before, on the monotonic clock. A frame
// that is ready only after its turn goes at once, and the turns start again
// from it: a late run does not hurry to catch up. No limit: returns at once.
void pace_fps();

// The turn of a frame ready at now when the one before had its turn at
// last (nanoseconds).
int64_t next_turn(int64_t last, int64_t step, int64_t now);

// The report itself, for a given frame count and duration in milliseconds.
void print_report(std::FILE* out, const char* argv0, uint32_t frames, uint32_t duration);

// Whether everything printed on standard output got there (flushing it now).
// If not, says so on standard error, naming what was lost: the report and
// the usage text are all the programs print, so a failure must not pass for
// success.
bool output_written(const char* what);
