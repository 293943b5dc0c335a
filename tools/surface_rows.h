// The pixels of a surface that SDL_image made, checked before they are read:
// from a damaged file a decoder can return a surface whose fields do not hold
// together (no bytes a pixel, lines no bytes apart).
#pragma once

#include "rawformats.h"

#include <string>

struct SDL_Surface;

// Whether the surface's fields describe pixels that can be read: a size the
// converter takes, 1 to 4 bytes a pixel, lines at least a row of pixels
// apart, pixels, and a palette with its colours if it has one. If not, says
// what is wrong in `error`.
bool surface_readable(const SDL_Surface* surface, std::string& error);

// Row y of a readable surface, locked, as RGB into row (surface->w pixels),
// translucent pixels laid over black. A palette index past the palette's
// colours is black.
void surface_row(const SDL_Surface* surface, int y, Rgb8* row);
