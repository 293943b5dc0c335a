// SDL 1.2's byte-order helper for the browser build. WebAssembly is
// little-endian, so a little-endian value is read as it stands.
#ifndef RINGTUBE_WEB_SDL_ENDIAN_H
#define RINGTUBE_WEB_SDL_ENDIAN_H

#include "SDL.h"

static inline Uint16 SDL_SwapLE16(Uint16 x)
{
    return x;
}

#endif
