// Frame pacing: when RINGTUBE_FPS limits the rate, each frame is held until
// its turn on the monotonic clock. main owns one frame_pacer for its loop.
#pragma once

#include <cstdint>

constexpr int64_t kNanoseconds = 1000000000;  // in a second

// The clock the pacer reads and sleeps on, in nanoseconds. Programs use
// monotonic_clock(); a test passes a clock of its own.
struct pacing_clock {
    int64_t (*now)();
    void (*sleep_until)(int64_t when);  // an absolute time
};
pacing_clock monotonic_clock();

// The schedule: turn k comes k / rate seconds after the origin, to the
// nanosecond (k * 10^9 / rate, so no rounding of the period adds up).
struct frame_pacer {
    int rate = 0;        // frames a second; 0: no limit
    int64_t origin = 0;  // when the schedule started, or started again
    int64_t turns = 0;   // turns since the origin
};

// A schedule of rate frames a second (0: none) starting now.
frame_pacer start_pacing(int rate, const pacing_clock& clock = monotonic_clock());

// The time from the origin to turn k of a schedule at rate.
constexpr int64_t turn_offset(int rate, int64_t k)
{
    return k * kNanoseconds / rate;
}

// The turn of a frame that is ready at now. A frame ready by its turn gets
// that turn. A late frame goes at once: its lost time is not made up, and
// the schedule starts again from it, so the frames after it are not
// hurried.
int64_t next_turn(frame_pacer& pacer, int64_t now);

// Holds the frame about to be shown until its turn, or until a signal the
// program catches comes (one that ends the run). True when the turn came
// (at once with no limit); false when the wait was cut short: that frame is
// then neither shown nor counted, so that every frame a report counts was
// shown no earlier than its turn.
bool pace(frame_pacer& pacer, const pacing_clock& clock = monotonic_clock());
