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
#include "xevents.h"
#include "zoom.h"

#include <SDL.h>

namespace {
constexpr Uint32 kModeFlags = SDL_HWPALETTE | SDL_ASYNCBLIT;

int frame_w = 0;  // the frame's own size, as asked of init_x
int frame_h = 0;
bool drawing = false;  // lock_x holds the surface
bool widening = false;  // the frame is 5-6-5, the surface 32-bit in screen_shifts' layout
rgb_shifts screen_shifts{};
constexpr int kFrameBits = 16;  // the depth of a frame that may be widened
constexpr int kWideBits = 32;

// Pixels of 4 bytes with 8-bit channels, which 5-6-5 widens into.
bool takes_widened(const SDL_PixelFormat* f)
{
    return f != nullptr && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
}

// The scaled mode: at the display's depth when a 16-bit frame can be widened
// to it, else at bpp.
SDL_Surface* open_scaled_mode(int w, int h, int bpp)
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (bpp == kFrameBits && info != nullptr && takes_widened(info->vfmt)) {
        SDL_Surface* s = SDL_SetVideoMode(w, h, kWideBits, kModeFlags);
        widening = takes_widened(s != nullptr ? s->format : nullptr);
        if (widening) {
            screen_shifts = {s->format->Rshift, s->format->Gshift, s->format->Bshift};
            return s;
        }
    }
    return SDL_SetVideoMode(w, h, bpp, kModeFlags);
}
}  // namespace

int init_x(int /*X*/, int /*Y*/, int W, int H, int bpp, const char* Name)
{
    start_video();
    const int n = mode_scale(W, H);
    screen = n == 1 ? SDL_SetVideoMode(W, H, bpp, kModeFlags) : open_scaled_mode(W * n, H * n, bpp);
    if (screen == nullptr)
        fail_video_mode(W * n, H * n);
    SDL_WM_SetCaption(Name, Name);
    filter_events();
    width = screen->w;
    height = screen->h;
    depth = widening ? kFrameBits : screen->format->BitsPerPixel;
    if (n == 1) {
        buffer = static_cast<uint8_t*>(screen->pixels);
        return depth;
    }
    if (!surface_has_room(screen->w, screen->h, screen->pitch, screen->format->BytesPerPixel, W * n, H * n))
        fail_surface_room(W * n, H * n);
    frame_w = W;
    frame_h = H;
    buffer = alloc_frame(W, H, widening ? kFrameBits / 8 : screen->format->BytesPerPixel);
    return depth;
}

void lock_x()
{
    // A surface in system memory stays writable if the lock is refused: the
    // frame is drawn all the same, as it was before presents were
    // asynchronous.
    if (scale == 1 && !drawing)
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
    if (scale > 1 && SDL_LockSurface(screen) == 0) {
        auto* pixels = static_cast<uint8_t*>(screen->pixels);
        if (widening) {
            const size_t frame_pitch = static_cast<size_t>(frame_w) * kFrameBits / 8;
            zoom_frame_565(pixels, screen->pitch, buffer, frame_pitch, frame_w, frame_h, scale, screen_shifts);
        } else {
            const int bytes = screen->format->BytesPerPixel;
            zoom_frame(pixels, screen->pitch, buffer, static_cast<size_t>(frame_w) * bytes, frame_w, frame_h,
                       bytes, scale);
        }
        SDL_UnlockSurface(screen);
    }
    SDL_UpdateRect(screen, 0, 0, 0, 0);
}
