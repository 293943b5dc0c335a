// Frame pacing on the monotonic clock, with absolute deadlines: a wait that
// ends late does not delay the turns after it.
#include "frame_pacing.h"

#include <ctime>

namespace {
int64_t monotonic_now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * kNanoseconds + t.tv_nsec;
}

// A signal ends the wait: the only ones the programs catch while they run
// are those that end a run, which should not wait a turn (a whole second
// at RINGTUBE_FPS=1) before its report.
void monotonic_sleep_until(int64_t when)
{
    timespec t{};
    t.tv_sec = static_cast<time_t>(when / kNanoseconds);
    t.tv_nsec = static_cast<long>(when % kNanoseconds);
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}
}  // namespace

pacing_clock monotonic_clock()
{
    return {monotonic_now, monotonic_sleep_until};
}

frame_pacer start_pacing(int rate, const pacing_clock& clock)
{
    frame_pacer pacer;
    pacer.rate = rate > 0 ? rate : 0;
    pacer.origin = clock.now();
    return pacer;
}

int64_t next_turn(frame_pacer& pacer, int64_t now)
{
    const int64_t due = pacer.origin + turn_offset(pacer.rate, pacer.turns + 1);
    if (due >= now) {
        // A whole second of turns moves the origin on, so that the product
        // in turn_offset stays small however long the run.
        if (++pacer.turns == pacer.rate) {
            pacer.origin += kNanoseconds;
            pacer.turns = 0;
        }
        return due;
    }
    pacer.origin = now;
    pacer.turns = 0;
    return now;
}

bool pace(frame_pacer& pacer, const pacing_clock& clock)
{
    if (pacer.rate == 0)
        return true;
    const int64_t now = clock.now();
    const int64_t turn = next_turn(pacer, now);
    if (turn <= now)
        return true;
    clock.sleep_until(turn);
    return clock.now() >= turn;
}
