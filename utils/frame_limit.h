// Runs of a fixed length: RINGTUBE_FRAMES=N ends a run after its N-th frame,
// as a key press would (the report, then status 0), so that a script or a
// benchmark gets the same work from every run and can tell a good run from
// a failed one. Without it a run goes on until a key press.
#pragma once

#include <cstdint>

constexpr int kMaxFrames = 1000000000;  // RINGTUBE_FRAMES: 1 to this

// A value of RINGTUBE_FRAMES; null or empty means unset (0: no limit).
// False when it is not a whole number from 1 to kMaxFrames.
bool parse_frame_count(const char* text, int& frames);

// Reads RINGTUBE_FRAMES. A bad value ends the program here, before any
// display is opened, as a bad RINGTUBE_FPS does.
int read_frame_limit();

// The main loop's passes from now on: at most frames more (0: no limit).
void limit_frames(int frames);

// Whether the loop may draw one more frame; counts it when it may. The
// event gate asks it once a pass, after the events.
bool grant_frame();
