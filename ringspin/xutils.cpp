// Display layer, torus variant: a full-screen hardware surface and a separate
// zero-filled off-screen buffer that the torus driver copies from itself.
#include "xutils.h"
#include "xevents.h"

#include <SDL.h>

namespace {
// SDL_ASYNCBLIT: on an X display a flip only sends the frame, and the next
// frame is drawn into buffer while the server takes it; locking the surface
// before the copy waits until the server has read it.
constexpr Uint32 kModeFlags = SDL_FULLSCREEN | SDL_HWSURFACE | SDL_ASYNCBLIT;
}

int init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name)
{
    start_video();
    const int n = mode_scale(W, H);
    // At scale 1 the mode is the frame's own size, on every runtime.
    const mode_size mode = n > 1 ? full_screen_mode(W * n, H * n) : mode_size{W, H};
    screen = SDL_SetVideoMode(mode.w, mode.h, bpp, kModeFlags);
    if (screen == nullptr)
        fail_video_mode(W * n, H * n);
    SDL_WM_SetCaption(Name, Name);

    depth = screen->format->BitsPerPixel;
    width = screen->w;
    height = screen->h;
    // The frame at its own size, whatever the scale.
    buffer = alloc_frame(W, H, screen->format->BytesPerPixel);

    filter_events();
    return depth;
}
