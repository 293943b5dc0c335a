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
#include "display_open.h"
#include "event_gate.h"
#include "zoom.h"

#include <SDL.h>

namespace {
constexpr Uint32 kModeFlags = SDL_HWPALETTE | SDL_ASYNCBLIT;
constexpr int kFrameBits = 16;  // the depth of a frame that may be widened
constexpr int kWideBits = 32;

// The frame the renderer draws, as init_x set it up: its own size, the
// scale the mode was opened at, which update_x widens it by, and whether
// its 5-6-5 pixels are widened to the surface's 32-bit ones on the way.
struct drawn_frame {
    int w = 0;
    int h = 0;
    int n = 1;
    bool widened = false;
    rgb_shifts to{};  // where the widened channels go
} frame;
bool drawing = false;  // lock_x holds the surface

// Pixels of 4 bytes with 8-bit channels, which 5-6-5 widens into.
bool takes_widened(const SDL_PixelFormat* f)
{
    return f != nullptr && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
}

// The scaled mode: at the display's depth when a 16-bit frame can be widened
// to it, else at bpp.
SDL_Surface* open_scaled_mode(int W, int H, int n, int bpp)
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (bpp == kFrameBits && info != nullptr && takes_widened(info->vfmt)) {
        SDL_Surface* s = open_mode(W, H, n, kWideBits, kModeFlags);
        frame.widened = takes_widened(s->format);
        if (frame.widened) {
            frame.to = {s->format->Rshift, s->format->Gshift, s->format->Bshift};
            return s;
        }
    }
    return open_mode(W, H, n, bpp, kModeFlags);
}
}  // namespace

x_mode init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name, int scale)
{
    start_video();
    const int n = mode_scale(scale, W, H);
    screen = n == 1 ? open_mode(W, H, n, bpp, kModeFlags) : open_scaled_mode(W, H, n, bpp);
    catch_ending_signals();
    SDL_WM_SetCaption(Name, Name);
    filter_events();
    width = screen->w;
    height = screen->h;
    depth = frame.widened ? kFrameBits : screen->format->BitsPerPixel;
    frame.w = W;
    frame.h = H;
    frame.n = n;
    if (n == 1) {
        buffer = static_cast<uint8_t*>(screen->pixels);
        return {depth, n};
    }
    if (!surface_has_room(screen->w, screen->h, screen->pitch, screen->format->BytesPerPixel, W * n, H * n))
        fail_surface_room(W * n, H * n);
    buffer = alloc_frame(W, H, frame.widened ? kFrameBits / 8 : screen->format->BytesPerPixel);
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
        auto* pixels = static_cast<uint8_t*>(screen->pixels);
        if (frame.widened) {
            const size_t frame_pitch = static_cast<size_t>(frame.w) * kFrameBits / 8;
            zoom_frame_565(pixels, screen->pitch, buffer, frame_pitch, frame.w, frame.h, frame.n, frame.to);
        } else {
            const int bytes = screen->format->BytesPerPixel;
            zoom_frame(pixels, screen->pitch, buffer, static_cast<size_t>(frame.w) * bytes, frame.w, frame.h,
                       bytes, frame.n);
        }
        SDL_UnlockSurface(screen);
    }
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
