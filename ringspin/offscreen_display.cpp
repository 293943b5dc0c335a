// Display layer, off-screen variant: a full-screen hardware surface and a
// separate zero-filled off-screen buffer that the torus driver copies from
// itself.
#include "xutils.h"
#include "frame_memory.h"
#include "video_mode.h"

#include <SDL.h>

namespace {
// SDL_ASYNCBLIT: on an X display a flip only sends the frame, and the next
// frame is drawn into buffer while the server takes it; locking the surface
// before the copy waits until the server has read it.
constexpr Uint32 kModeFlags = SDL_FULLSCREEN | SDL_HWSURFACE | SDL_ASYNCBLIT;
}  // namespace

x_mode init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name, int scale)
{
    x_mode mode = start_mode(W, H, scale);
    screen = open_mode(W, H, mode.scale, bpp, kModeFlags);
    finish_mode(mode, Name);
    depth = screen->format->BitsPerPixel;
    width = screen->w;
    height = screen->h;
    // The frame at its own size, whatever the scale.
    buffer = alloc_frame(W, H, screen->format->BytesPerPixel);
    mode.depth = depth;
    return mode;
}
