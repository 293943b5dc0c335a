// The event gate of both display-layer variants: the event filter, event_x,
// the signals that end a run, and close_x.
#include "event_gate.h"
#include "xutils.h"

#include <SDL.h>

#include <csignal>
#include <ctime>

#ifndef __EMSCRIPTEN__
#include <unistd.h>
#endif

namespace {
constexpr int kEventTypes = 32;  // SDL 1.2 event type numbers 0..31

// The signal that asked the run to end; 0 while none has. Process state:
// set by the signal's handler, read by event_x and by the grace's handler.
volatile std::sig_atomic_t stop_signal = 0;

#ifndef __EMSCRIPTEN__
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT};

// The grace's timer, made once, before any handler that starts it.
timer_t end_timer{};
bool end_timer_made = false;

// The grace is over: the program ends as the signal that asked it to
// would have ended it by default.
extern "C" void end_run_now(int)
{
    // Only calls that are safe in a signal handler.
    const int sig = stop_signal;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    _exit(128 + sig);
}

// The first signal asks the main loop to stop and gives it kEndGraceMs to
// do so. Later ones change nothing: one signal often comes twice (timeout
// sends it to the program and to its process group), and the timer ends
// the run in any case.
extern "C" void note_ending_signal(int sig)
{
    if (stop_signal != 0)
        return;
    stop_signal = sig;
    if (end_timer_made) {
        itimerspec grace{};
        grace.it_value.tv_sec = kEndGraceMs / 1000;
        grace.it_value.tv_nsec = kEndGraceMs % 1000 * 1000000;
        timer_settime(end_timer, 0, &grace, nullptr);
    } else {
        alarm((kEndGraceMs + 999) / 1000);  // whole seconds: the grace rounded up
    }
}
#endif
}  // namespace

// SDL's own handlers only queue a quit request, which nobody reads while
// the main loop waits inside Xlib for a display that no longer answers (a
// stalled ssh link, a stopped server): Ctrl-C did nothing then. And SDL's
// handler for fatal signals shuts SDL down inside the handler, which
// deadlocks when the signal comes while the main loop is inside Xlib, so it
// installs none (SDL_INIT_NOPARACHUTE). These handlers only raise a flag
// that event_x reads and start a timer: the display is given back by
// close_x on the main thread, or the timer ends the program.
void catch_ending_signals()
{
#ifndef __EMSCRIPTEN__
    if (!end_timer_made) {
        sigevent on_end{};
        on_end.sigev_notify = SIGEV_SIGNAL;
        on_end.sigev_signo = SIGALRM;
        end_timer_made = timer_create(CLOCK_MONOTONIC, &on_end, &end_timer) == 0;
    }
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = end_run_now;
    sigaction(SIGALRM, &sa, nullptr);
    sa.sa_handler = note_ending_signal;
    sa.sa_flags = SA_RESTART;
    for (const int sig : kEndingSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &sa, nullptr);
    }
#endif
}

void filter_events()
{
    for (int type = 0; type < kEventTypes; ++type)
        if (type != SDL_KEYDOWN && type != SDL_QUIT)
            SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
}

int event_x()
{
    if (stop_signal != 0)
        return 0;
    // Peek only: the pending event stays queued, so every later call says stop too.
    return SDL_PollEvent(nullptr) == 0 ? 1 : 0;
}

void close_x()
{
    SDL_Quit();
}
