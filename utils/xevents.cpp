// Parts of the display layer that do not depend on the variant.
#include "xevents.h"
#include "xutils.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kEventTypes = 32;  // SDL 1.2 event type numbers 0..31
}

void fail_display()
{
    std::fputs("Erreur :\n", stderr);
    std::fputs("  Impossible de se connecter au Display\n", stderr);
    std::exit(1);
}

void filter_events()
{
    for (int type = 0; type < kEventTypes; ++type)
        if (type != SDL_KEYDOWN && type != SDL_QUIT)
            SDL_EventState(static_cast<Uint8>(type), SDL_IGNORE);
}

int event_x()
{
    // Peek only: the pending event stays queued, so every later call says stop too.
    return SDL_PollEvent(nullptr) == 0 ? 1 : 0;
}

void close_x()
{
    SDL_Quit();
}
