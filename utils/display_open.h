// Opening the display, for both display-layer variants: SDL's video driver,
// the scale, the video mode within a bounded wait, the frame the renderer
// draws into, and the messages when any of it fails.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Writes the "cannot connect" lines on standard error, and a line on what
// to do without a display, and exits with status 1.
[[noreturn]] void fail_display();

// Starts SDL's video subsystem on a driver that shows on a display, or fails
// as fail_display does. Until the mode is open a signal that ends a program
// ends it, also while SDL waits for a display that does not answer.
void start_video();

// The scale of the mode for a W x H frame: asked, or for kAutoScale the
// largest that fits the screen SDL reports before any mode is set; 1, said
// on standard error, when not even the frame itself fits. Call after
// start_video.
int mode_scale(int asked, int W, int H);

// The video mode for a W x H frame at scale n, with SDL_SetVideoMode's bpp
// and flags. A window (no SDL_FULLSCREEN) scaled past the screen is refused.
// The compatibility layer over SDL2 stretches a full-screen mode over the
// whole desktop, by a fraction and smoothed, but shows a mode of the
// desktop's own size pixel for pixel: there a scaled full-screen mode is the
// desktop's size whenever the picture fits in it, and the picture goes in
// its centre (centred_picture); one larger than the desktop is refused.
// The mode is given up after a bounded wait (another program may hold the
// display's keyboard and pointer), and a signal that ends a program ends it
// during the wait. On failure says why on standard error (the display's
// depth, when no mode could open at any scale) and exits with status 1.
SDL_Surface* open_mode(int W, int H, int n, int bpp, Uint32 flags);

// The first byte of a w x h picture centred in the surface s, which is
// locked and at least that large: a scaled full-screen mode may be larger
// than the picture (see open_mode).
uint8_t* centred_picture(SDL_Surface* s, int w, int h);

// Whether a surface of w x h pixels, its lines pitch bytes apart, has room
// for need_w x need_h pixels of bytes_per_pixel bytes. A surface with shorter
// lines than it claims would take copies past its end (seen with a 15-bit
// mode of a dummy driver).
constexpr bool surface_has_room(int w, int h, size_t pitch, int bytes_per_pixel, int need_w, int need_h)
{
    return w >= need_w && h >= need_h && pitch >= size_t(need_w) * bytes_per_pixel;
}

// Ends a run whose display is open: closes it first, so that the message is
// not hidden behind a full screen, then prints message and a newline on
// standard error and exits with status 1.
[[noreturn]] void fail_opened(const std::string& message);

// The surface has no room for w x h pixels: fails as fail_opened does.
[[noreturn]] void fail_surface_room(int w, int h);

// A zero-filled frame of W x H pixels of bytes_per_pixel bytes, for the
// renderer, on a 64-byte boundary; it lives until the process ends. Without
// memory for it, fails as fail_opened does.
uint8_t* alloc_frame(int W, int H, int bytes_per_pixel);
