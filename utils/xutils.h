// Display layer: opens the video mode, publishes the surface and the pixel
// buffer the renderers draw into, and tells the main loops when to stop.
// Two variants share this header: utils/xutils.cpp (the buffer is the
// surface itself, presented with update_x) and ringspin/xutils.cpp (a
// separate off-screen buffer that the torus driver copies and flips itself).
#pragma once

#include <cstdint>

struct SDL_Surface;

extern SDL_Surface* screen;  // the video surface, owned by SDL
extern int depth;            // bits per pixel of screen
extern int width;            // surface width in pixels
extern int height;           // surface height in pixels
extern uint8_t* buffer;      // first byte of the memory the renderer draws into

// What init_x opened: the depth SDL gave and the scale it was opened at.
struct x_mode {
    int depth;  // the new value of the global depth
    int scale;  // screen pixels each way per frame pixel
};

// Opens a mode of W x H frame pixels at bpp bits per pixel (0: the
// display's depth) titled Name. X and Y are ignored. scale is what the user
// asked (1 unless RINGTUBE_SCALE says otherwise; kAutoScale for the largest
// that fits the screen): the mode is that many times W x H, while buffer
// keeps the frame's own size. Exits with status 1 when no display can be
// opened or the scaled mode cannot be had.
x_mode init_x(int X, int Y, int W, int H, int bpp, const char* Name, int scale);

// 1 while no key press and no quit request is pending, 0 from then on; in
// a run of a fixed length (limit_frames), 0 too once its last frame is drawn.
int event_x();

// Waits until the display has taken the frame presented last and holds the
// surface for the renderer, until update_x (utils variant only).
void lock_x();

// Puts the whole surface on the display (utils variant only).
void update_x();

void close_x();
