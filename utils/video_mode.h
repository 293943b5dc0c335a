// The video mode for a frame: the scale, the mode's size (a scaled
// full-screen mode may be the desktop's, with the picture in its centre),
// and the messages when the display has no such mode.
#pragma once

#include "xutils.h"

#include <SDL.h>

#include <cstdint>

// How init_x begins in both variants: the video started on its driver
// (start_video), then the scale of the mode for a W x H frame (mode_scale
// of what the user asked).
x_mode start_mode(int W, int H, int asked_scale);

// How init_x ends once screen is open: mode notes how the copies store onto
// it (store_for_screen), the signals that end a run are caught, the window
// gets its title, and only key presses and quit requests reach the event
// queue.
void finish_mode(x_mode& mode, const char* Name);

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
// The mode is given up after a bounded wait (mode_wait.h). On failure says
// why on standard error (the display's depth, when no mode could open at
// any scale) and exits with status 1.
SDL_Surface* open_mode(int W, int H, int n, int bpp, Uint32 flags);

// The first byte of a w x h picture centred in the surface s, which is
// locked and at least that large: a scaled full-screen mode may be larger
// than the picture (see open_mode).
uint8_t* centred_picture(SDL_Surface* s, int w, int h);
