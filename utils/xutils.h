// Display layer: opens the video mode, publishes the surface and the pixel
// buffer the renderers draw into, and tells the main loops when to stop.
// Two variants share this header: utils/surface_display.cpp (the renderer
// draws on the surface itself, presented with update_x) and
// ringspin/offscreen_display.cpp (a separate off-screen buffer that the
// torus driver copies onto the surface and flips itself). Both open the
// mode with video_driver.h and video_mode.h; event_x and close_x are the
// event gate's (event_gate.cpp).
#pragma once

#include "screen_store.h"
#include "zoom.h"

#include <cstdint>

struct SDL_Surface;

extern SDL_Surface* screen;  // the video surface, owned by SDL
extern int depth;            // bits per pixel of screen
extern int width;            // surface width in pixels
extern int height;           // surface height in pixels
extern uint8_t* buffer;      // first byte of the memory the renderer draws into

// What init_x opened, for main to hand to what copies and presents the
// frame. In the surface variant at a scale above 1 the renderer draws into
// a frame of its own size, which update_x widens onto the surface.
struct x_mode {
    int depth = 0;                            // the new value of the global depth
    int scale = 1;                            // screen pixels each way per frame pixel
    zoom_store store = zoom_store::streamed;  // how the copies onto the screen store its lines
    int frame_w = 0, frame_h = 0;             // the frame's own size
    bool widened = false;                     // its 5-6-5 pixels become the surface's 32-bit ones
    rgb_shifts to{};                          // where the widened channels go
    bool held = false;                        // lock_x holds the surface, until update_x
};

// Opens a mode of W x H frame pixels at bpp bits per pixel (0: the
// display's depth) titled Name. X and Y are ignored. scale is what the user
// asked (1 unless RINGTUBE_SCALE says otherwise; kAutoScale for the largest
// that fits the screen): the mode is that many times W x H, while buffer
// keeps the frame's own size. Exits with status 1 when no display can be
// opened or the scaled mode cannot be had.
x_mode init_x(int X, int Y, int W, int H, int bpp, const char* Name, int scale);

// 1 while no key press and no quit request is pending (and no signal has
// asked the run to end), 0 from then on.
int event_x();

// Waits until the display has taken the frame presented last and holds the
// surface for the renderer, until update_x (surface variant only).
void lock_x(x_mode& mode);

// Puts the whole surface on the display, the frame widened onto it first at
// a scale above 1 (surface variant only).
void update_x(x_mode& mode);

void close_x();
