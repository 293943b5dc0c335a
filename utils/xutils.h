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
// Screen pixels each way per frame pixel, set before init_x (1 unless the
// user asks for more): the mode is scale times the size asked, while buffer
// keeps the frame's own size. 0 (auto) makes init_x take the largest scale
// that fits the screen.
extern int scale;

// Opens a W x H mode at bpp bits per pixel (0: the display's depth) titled
// Name. X and Y are ignored. Returns the depth obtained; exits with status 1
// when no display can be opened.
int init_x(int X, int Y, int W, int H, int bpp, const char* Name);

// 1 while no key press and no quit request is pending, 0 from then on.
int event_x();

// Waits until the display has taken the frame presented last and holds the
// surface for the renderer, until update_x (utils variant only).
void lock_x();

// Puts the whole surface on the display (utils variant only).
void update_x();

void close_x();
