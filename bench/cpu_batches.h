// Alternating batches of engine frames and of the memory floor, each timed
// by the thread's own CPU clock. On a machine shared with other work the time
// the thread spends preempted drops out, and the best batch of each kind is
// the one that neighbours slowed least: a ratio that holds when wall-clock
// times drift by a third.
#pragma once

#include <algorithm>
#include <ctime>

struct best_batches {
    double frame_ns = 1e300;  // per frame, the best batch's
    double floor_ns = 1e300;
};

inline double thread_cpu_ns()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// One batch of count frames, then one of count floors.
template <class Frame, class Floor>
void time_batches(best_batches& best, int count, Frame&& frame, Floor&& floor)
{
    const double t0 = thread_cpu_ns();
    for (int n = 0; n < count; ++n)
        frame();
    const double t1 = thread_cpu_ns();
    for (int n = 0; n < count; ++n)
        floor();
    const double t2 = thread_cpu_ns();
    best.frame_ns = std::min(best.frame_ns, (t1 - t0) / count);
    best.floor_ns = std::min(best.floor_ns, (t2 - t1) / count);
}
