// Reading a decoded surface of any depth as rows of RGB triples, after its
// fields have been checked against each other.
#include "surface_rows.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace {

// One pixel as a raw value: a palette index or packed channels.
Uint32 read_pixel(const Uint8* p, int bytes_per_pixel)
{
    switch (bytes_per_pixel) {
    case 1:
        return *p;
    case 2: {
        Uint16 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    case 3:
        // Three-byte pixels keep the machine's byte order too.
        if (SDL_BYTEORDER == SDL_BIG_ENDIAN)
            return static_cast<Uint32>(p[0] << 16 | p[1] << 8 | p[2]);
        return static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16);
    default: {
        Uint32 v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
}

}  // namespace

bool surface_readable(const SDL_Surface* surface, std::string& error)
{
    const SDL_PixelFormat* format = surface->format;
    if (!picture_size_accepted(surface->w, surface->h)) {
        error = surface->w <= 0 || surface->h <= 0 ? "empty or unusable picture"
                                                   : too_large_message(surface->w, surface->h);
        return false;
    }
    const int bytes_per_pixel = format == nullptr ? 0 : format->BytesPerPixel;
    const SDL_Palette* palette = format == nullptr ? nullptr : format->palette;
    const bool holds_together = bytes_per_pixel >= 1 && bytes_per_pixel <= 4 && surface->pixels != nullptr
                             && int64_t{surface->pitch} >= int64_t{surface->w} * bytes_per_pixel
                             && (palette == nullptr || palette->ncolors == 0
                                 || (palette->ncolors > 0 && palette->colors != nullptr));
    if (!holds_together) {
        error = "the decoder gave an unusable picture (" + std::to_string(surface->w) + " x "
              + std::to_string(surface->h) + " pixels of " + std::to_string(bytes_per_pixel)
              + " bytes each, lines " + std::to_string(surface->pitch)
              + " bytes apart): the file is damaged or not a picture it can take";
        return false;
    }
    return true;
}

void surface_row(const SDL_Surface* surface, int y, Rgb8* row)
{
    // SDL_GetRGBA takes a non-const format in SDL 1.2.
    auto* format = const_cast<SDL_PixelFormat*>(surface->format);
    const int bytes_per_pixel = format->BytesPerPixel;
    const SDL_Palette* palette = format->palette;
    const auto* line = static_cast<const Uint8*>(surface->pixels) + int64_t{y} * surface->pitch;
    for (int x = 0; x < surface->w; ++x) {
        const Uint32 pixel = read_pixel(line + x * bytes_per_pixel, bytes_per_pixel);
        // SDL_GetRGBA would index the palette past its colours: they are
        // looked up here, opaque as SDL has them.
        if (palette != nullptr) {
            row[x] = pixel < static_cast<Uint32>(palette->ncolors)
                       ? Rgb8{palette->colors[pixel].r, palette->colors[pixel].g, palette->colors[pixel].b}
                       : Rgb8{0, 0, 0};
            continue;
        }
        Uint8 r = 0, g = 0, b = 0, a = 0;
        SDL_GetRGBA(pixel, format, &r, &g, &b, &a);
        row[x] = Rgb8{over_black(r, a), over_black(g, a), over_black(b, a)};
    }
}
