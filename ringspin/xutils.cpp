// Display layer, torus variant: a full-screen hardware surface and a separate
// zero-filled off-screen buffer that the torus driver copies from itself.
#include "xutils.h"
#include "display_open.h"
#include "event_gate.h"

#include <SDL.h>

namespace {
// SDL_ASYNCBLIT: on an X display a flip only sends the frame, and the next
// frame is drawn into buffer while the server takes it; locking the surface
// before the copy waits until the server has read it.
constexpr Uint32 kModeFlags = SDL_FULLSCREEN | SDL_HWSURFACE | SDL_ASYNCBLIT;
}

x_mode init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name, int scale)
{
    start_video();
    const int n = mode_scale(scale, W, H);
    screen = open_mode(W, H, n, bpp, kModeFlags);
    catch_ending_signals();
    SDL_WM_SetCaption(Name, Name);

    depth = screen->format->BitsPerPixel;
    width = screen->w;
    height = screen->h;
    // The frame at its own size, whatever the scale.
    buffer = alloc_frame(W, H, screen->format->BytesPerPixel);

    filter_events();
    return {depth, n};
}
