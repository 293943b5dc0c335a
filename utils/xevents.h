// What both display-layer variants share: the failure message, the event
// filter and the event gate.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Surface;

// Writes the "cannot connect" lines on standard error and exits with status 1.
[[noreturn]] void fail_display();

// Starts SDL's video subsystem on a driver that shows something on a
// display, or fails with the lines above. SIGQUIT then ends the run as a
// quit request does.
void start_video();

// SDL_SetVideoMode gave no w x h mode: at scale 1 the display is taken to be
// missing, as fail_display says; at a larger scale the message says which
// size could not be had and exits with status 1.
[[noreturn]] void fail_video_mode(int w, int h);

// Whether a surface of w x h pixels, its lines pitch bytes apart, has room
// for need_w x need_h pixels of bytes_per_pixel bytes. A surface with shorter
// lines than it claims would take copies past its end (seen with a 15-bit
// mode of a dummy driver).
constexpr bool surface_has_room(int w, int h, size_t pitch, int bytes_per_pixel, int need_w, int need_h)
{
    return w >= need_w && h >= need_h && pitch >= size_t(need_w) * bytes_per_pixel;
}

// The surface has no room for w x h pixels: shuts SDL down, says so on
// standard error and exits with status 1.
[[noreturn]] void fail_surface_room(int w, int h);

// Lets only key presses and quit requests into SDL's event queue.
void filter_events();

// The scale of the mode for a W x H frame: scale as set, or for auto the
// largest that fits the screen SDL reports before any mode is set. Stores
// it in scale. Call after SDL_Init.
int mode_scale(int W, int H);

// The size of the full-screen mode for a scaled picture of w x h pixels. The
// compatibility layer over SDL2 stretches a full-screen mode over the whole
// desktop, by a fraction and smoothed; a mode of the desktop's own size it
// shows pixel for pixel, so there the mode is the desktop's size whenever
// the picture fits in it, and the picture is centred in it (centred_picture).
// Elsewhere the mode is the picture's own size. Call after SDL_Init.
struct mode_size {
    int w, h;
};
mode_size full_screen_mode(int w, int h);

// The first byte of a w x h picture centred in the surface s, which is
// locked and at least that large.
uint8_t* centred_picture(SDL_Surface* s, int w, int h);

// A zero-filled frame of W x H pixels of bytes_per_pixel bytes, for the
// renderer; it lives until the process ends. Exits with status 1, SDL shut
// down, when there is no memory for it.
uint8_t* alloc_frame(int W, int H, int bytes_per_pixel);
