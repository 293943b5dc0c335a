// Runs of a fixed length: RINGTUBE_FRAMES=N ends a run after its N-th frame,
// as a key press would (the report, then status 0), so that a script or a
// benchmark gets the same work from every run and can tell a good run from
// a failed one. main owns one frame_budget for its loop, as it owns its
// pacer; without a limit the loop goes on until a key press.
#pragma once

// The frames a run may still draw.
struct frame_budget {
    bool limited = false;
    int left = 0;
};

// A budget of frames more passes of the main loop (0: no limit).
frame_budget limit_frames(int frames);

// Whether the loop may draw one more frame; counts it when it may. The main
// loop asks it once a pass, after event_x.
bool grant_frame(frame_budget& budget);
