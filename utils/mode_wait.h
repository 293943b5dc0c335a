// SDL_SetVideoMode within a bounded wait: another program may hold the
// display's keyboard and pointer, and the classic library waits for them as
// long as it does, deaf to signals.
#pragma once

#include <SDL.h>

// SDL_SetVideoMode(w, h, bpp, flags), given up after a few seconds with a
// message on standard error and status 1; a signal that ends a program ends
// it during the wait. In the browser, where a canvas gives its mode at
// once, the plain call.
SDL_Surface* set_mode_within_wait(int w, int h, int bpp, Uint32 flags);
