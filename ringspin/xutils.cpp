// Display layer, torus variant: a full-screen hardware surface and a separate
// zero-filled off-screen buffer that the torus driver copies from itself.
#include "xutils.h"
#include "xevents.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr Uint32 kModeFlags = SDL_FULLSCREEN | SDL_HWSURFACE;
}

int init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name)
{
    start_video();
    screen = SDL_SetVideoMode(W, H, bpp, kModeFlags);
    if (screen == nullptr)
        fail_display();
    SDL_WM_SetCaption(Name, Name);

    depth = screen->format->BitsPerPixel;
    const int factor = screen->format->BytesPerPixel;
    width = screen->w;
    height = screen->h;
    // Lives until the process ends; nothing frees it.
    buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(W) * H, factor));
    if (buffer == nullptr) {
        SDL_Quit();
        std::fprintf(stderr, "Error: cannot allocate the %d x %d frame buffer (%d bytes a pixel)\n",
                     W, H, factor);
        std::exit(1);
    }

    filter_events();
    return depth;
}
