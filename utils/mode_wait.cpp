// The wait for a video mode: an alarm that gives up, and signals that end
// the program at once, where SDL's own handlers would only queue a quit
// request nobody reads yet. The message of the alarm is made before the
// wait, for a handler that may only write it.
#include "mode_wait.h"

#ifndef __EMSCRIPTEN__
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iterator>
#endif

#ifndef __EMSCRIPTEN__
namespace {
constexpr unsigned kModeWaitSeconds = 5;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};

// The message of a mode that took too long, written from a signal handler:
// process state that only the wait sets and only the handler reads.
char mode_wait_message[160];
size_t mode_wait_length = 0;

extern "C" void give_up_mode(int)
{
    // Only calls that are safe in a signal handler.
    (void)!write(STDERR_FILENO, mode_wait_message, mode_wait_length);
    _exit(1);
}

extern "C" void end_by_signal(int sig)
{
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The handlers and the alarm for the time of one SDL_SetVideoMode; what
// was there before comes back after it.
struct mode_wait {
    struct sigaction before[std::size(kEndingSignals)] {};
    struct sigaction alarm_before {};

    mode_wait(int w, int h)
    {
        const int n = std::snprintf(mode_wait_message, sizeof mode_wait_message,
                                    "Error: the display gave no %d x %d mode within %u seconds "
                                    "(another program may hold its keyboard and pointer)\n",
                                    w, h, kModeWaitSeconds);
        mode_wait_length = n > 0 ? std::min(size_t(n), sizeof mode_wait_message - 1) : 0;
        struct sigaction sa {};
        sigemptyset(&sa.sa_mask);
        sa.sa_handler = end_by_signal;
        for (size_t k = 0; k < std::size(kEndingSignals); ++k) {
            sigaction(kEndingSignals[k], nullptr, &before[k]);
            if (before[k].sa_handler != SIG_IGN)  // what the caller ignores stays ignored
                sigaction(kEndingSignals[k], &sa, nullptr);
        }
        sa.sa_handler = give_up_mode;
        sigaction(SIGALRM, &sa, &alarm_before);
        alarm(kModeWaitSeconds);
    }
    ~mode_wait()
    {
        alarm(0);
        sigaction(SIGALRM, &alarm_before, nullptr);
        for (size_t k = 0; k < std::size(kEndingSignals); ++k)
            sigaction(kEndingSignals[k], &before[k], nullptr);
    }
    mode_wait(const mode_wait&) = delete;
    mode_wait& operator=(const mode_wait&) = delete;
};
}  // namespace
#endif

SDL_Surface* set_mode_within_wait(int w, int h, int bpp, Uint32 flags)
{
#ifndef __EMSCRIPTEN__
    // In the browser an alarm is a timer that nothing cancels, which would
    // keep each run's whole module alive.
    const mode_wait wait(w, h);
#endif
    return SDL_SetVideoMode(w, h, bpp, flags);
}
