// Display layer, surface variant: the renderer draws straight into the
// surface's own pixels, between lock_x and update_x, and update_x presents
// them. At a scale above 1 the renderer draws into a frame of its own size
// instead, and update_x widens it onto the surface first. A 16-bit frame
// scaled for a display of 32-bit pixels (a 24-bit display) gets a mode in
// the display's own format, and the zoom widens its colours as it goes:
// SDL would otherwise convert the whole large surface again on every
// present. The frame, and depth, stay 16 bits.
//
// Presents are asynchronous (SDL_ASYNCBLIT): on an X display update_x only
// sends the frame, and the server takes it while the next one is being
// computed. Locking the surface waits until the server has read it, so
// everything that writes the surface does so under a lock.
#include "xutils.h"
#include "display_messages.h"
#include "frame_memory.h"
#include "video_mode.h"
#include "zoom.h"

#include <SDL.h>

namespace {
constexpr Uint32 kModeFlags = SDL_HWPALETTE | SDL_ASYNCBLIT;
constexpr int kFrameBits = 16;  // the depth of a frame that may be widened
constexpr int kWideBits = 32;

// Pixels of 4 bytes with 8-bit channels, which 5-6-5 widens into.
bool takes_widened(const SDL_PixelFormat* f)
{
    return f != nullptr && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
}

// The scaled mode: at the display's depth when a 16-bit frame can be widened
// to it, else at bpp. Notes in mode whether it widens, and how.
SDL_Surface* open_scaled_mode(int W, int H, int n, int bpp, x_mode& mode)
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (bpp == kFrameBits && info != nullptr && takes_widened(info->vfmt)) {
        SDL_Surface* s = open_mode(W, H, n, kWideBits, kModeFlags);
        mode.widened = takes_widened(s->format);
        if (mode.widened) {
            mode.to = {s->format->Rshift, s->format->Gshift, s->format->Bshift};
            return s;
        }
    }
    return open_mode(W, H, n, bpp, kModeFlags);
}
}  // namespace

x_mode init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name, int scale)
{
    x_mode mode = start_mode(W, H, scale);
    const int n = mode.scale;
    screen = n == 1 ? open_mode(W, H, n, bpp, kModeFlags) : open_scaled_mode(W, H, n, bpp, mode);
    finish_mode(mode, Name);
    width = screen->w;
    height = screen->h;
    depth = mode.widened ? kFrameBits : screen->format->BitsPerPixel;
    mode.depth = depth;
    if (n == 1) {
        buffer = static_cast<uint8_t*>(screen->pixels);
        return mode;
    }
    if (!surface_has_room(screen->w, screen->h, screen->pitch, screen->format->BytesPerPixel, W * n, H * n))
        fail_surface_room(W * n, H * n);
    buffer = alloc_frame(W, H, mode.widened ? kFrameBits / 8 : screen->format->BytesPerPixel);
    return mode;
}

void lock_x(x_mode& mode)
{
    // A surface in system memory stays writable if the lock is refused: the
    // frame is drawn all the same, as it was before presents were
    // asynchronous.
    if (mode.scale == 1 && !mode.held)
        mode.held = SDL_LockSurface(screen) == 0;
}

void update_x(x_mode& mode)
{
    if (mode.held) {
        SDL_UnlockSurface(screen);
        mode.held = false;
    }
    // A frame that cannot be widened this time leaves the last one on the
    // surface, as a failed lock does in the torus driver.
    if (mode.scale > 1 && SDL_LockSurface(screen) == 0) {
        auto* pixels = static_cast<uint8_t*>(screen->pixels);
        if (mode.widened) {
            const size_t frame_pitch = static_cast<size_t>(mode.frame_w) * kFrameBits / 8;
            zoom_frame_565(pixels, screen->pitch, buffer, frame_pitch, mode.frame_w, mode.frame_h, mode.scale,
                           mode.to, mode.store);
        } else {
            const int bytes = screen->format->BytesPerPixel;
            zoom_frame(pixels, screen->pitch, buffer, static_cast<size_t>(mode.frame_w) * bytes, mode.frame_w,
                       mode.frame_h, bytes, mode.scale, mode.store);
        }
        SDL_UnlockSurface(screen);
    }
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
