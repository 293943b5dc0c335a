// The event gate of both display-layer variants: the event filter, event_x,
// SIGQUIT as a quit request, and close_x.
#include "event_gate.h"
#include "frame_limit.h"
#include "xutils.h"

#include <SDL.h>

#include <csignal>

namespace {
constexpr int kEventTypes = 32;  // SDL 1.2 event type numbers 0..31

volatile std::sig_atomic_t quit_signalled = 0;

extern "C" void note_quit_signal(int)
{
    quit_signalled = 1;
}
}  // namespace

// SDL's own handler for fatal signals shuts SDL down inside the handler,
// which deadlocks when the signal comes while the main loop is inside Xlib.
// So SDL installs none (SDL_INIT_NOPARACHUTE), and SIGQUIT, the one of them a
// user sends, only raises a flag that event_x reads: the run ends as on a key
// press, and the display is given back by close_x on the main thread. A
// second SIGQUIT takes the default action, should the loop never ask again.
// A SIGQUIT ignored by whoever started the program stays ignored.
void catch_quit_signal()
{
    struct sigaction old {};
    if (sigaction(SIGQUIT, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction sa {};
    sa.sa_handler = note_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGQUIT, &sa, nullptr);
}

void filter_events()
{
    for (int type = 0; type < kEventTypes; ++type)
        if (type != SDL_KEYDOWN && type != SDL_QUIT)
            SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
}

int event_x()
{
    if (quit_signalled)
        return 0;
    // Peek only: the pending event stays queued, so every later call says stop too.
    // The last frame of a fixed-length run ends it as a key press does.
    return SDL_PollEvent(nullptr) == 0 && grant_frame() ? 1 : 0;
}

void close_x()
{
    SDL_Quit();
}
