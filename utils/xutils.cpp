// Display layer, surface variant: the renderer draws straight into the
// surface's own pixels, between lock_x and update_x, and update_x presents
// them. At a scale above 1 the renderer draws into a frame of its own size
// instead, and update_x widens it onto the surface first.
//
// Presents are asynchronous (SDL_ASYNCBLIT): on an X display update_x only
// sends the frame, and the server takes it while the next one is being
// computed. Locking the surface waits until the server has read it, so
// everything that writes the surface does so under a lock.
#include "xutils.h"
#include "display_open.h"
#include "event_gate.h"
#include "zoom.h"

#include <SDL.h>

namespace {
constexpr Uint32 kModeFlags = SDL_HWPALETTE | SDL_ASYNCBLIT;

// The frame the renderer draws, as init_x set it up: its own size and the
// scale the mode was opened at, which update_x widens it by.
struct drawn_frame {
    int w = 0;
    int h = 0;
    int n = 1;
} frame;
bool drawing = false;  // lock_x holds the surface
}  // namespace

x_mode init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name, int scale)
{
    start_video();
    const int n = mode_scale(scale, W, H);
    screen = open_mode(W, H, n, bpp, kModeFlags);
    SDL_WM_SetCaption(Name, Name);
    filter_events();
    width = screen->w;
    height = screen->h;
    depth = screen->format->BitsPerPixel;
    frame = {W, H, n};
    if (n == 1) {
        buffer = static_cast<uint8_t*>(screen->pixels);
        return {depth, n};
    }
    if (!surface_has_room(screen->w, screen->h, screen->pitch, screen->format->BytesPerPixel, W * n, H * n))
        fail_surface_room(W * n, H * n);
    buffer = alloc_frame(W, H, screen->format->BytesPerPixel);
    return {depth, n};
}

void lock_x()
{
    // A surface in system memory stays writable if the lock is refused: the
    // frame is drawn all the same, as it was before presents were
    // asynchronous.
    if (frame.n == 1 && !drawing)
        drawing = SDL_LockSurface(screen) == 0;
}

void update_x()
{
    if (drawing) {
        SDL_UnlockSurface(screen);
        drawing = false;
    }
    // A frame that cannot be widened this time leaves the last one on the
    // surface, as a failed lock does in the torus driver.
    if (frame.n > 1 && SDL_LockSurface(screen) == 0) {
        const int bytes = screen->format->BytesPerPixel;
        zoom_frame(static_cast<uint8_t*>(screen->pixels), screen->pitch, buffer,
                   static_cast<size_t>(frame.w) * bytes, frame.w, frame.h, bytes, frame.n);
        SDL_UnlockSurface(screen);
    }
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
