// libFuzzer harness: the check of a decoded surface and the reading of its
// rows, on surfaces whose every field comes from the input, over pixel
// memory of pitch x height bytes, as a decoder allocates it: a field that the
// check trusts and the reading then steps past is a heap overflow that
// AddressSanitizer reports. On the classic runtime only: the compatibility
// layer's SDL_GetRGBA takes only formats it made itself.
// Input: width, height, pitch, bytes a pixel, whether there are pixels, the
// palette's colours, masks, shifts and losses, then the pixels.
#include "fuzz_input.h"
#include "surface_rows.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    SDL_PixelFormat format{};
    SDL_Palette palette{};
    SDL_Surface surface{};
    surface.w = in.in_range(-2, 300);
    surface.h = in.in_range(-2, 300);
    surface.pitch = static_cast<Uint16>(in.in_range(0, 1300));
    format.BytesPerPixel = static_cast<Uint8>(in.in_range(0, 6));
    format.BitsPerPixel = static_cast<Uint8>(8 * format.BytesPerPixel);
    const bool has_pixels = (in.byte() & 1) != 0;
    const int colours = in.in_range(-1, 256);
    std::vector<SDL_Color> palette_colours;
    if (colours >= 0) {
        palette.ncolors = colours;
        palette_colours.resize(static_cast<size_t>(colours));
        for (SDL_Color& c : palette_colours)
            c = SDL_Color{in.byte(), in.byte(), in.byte(), 0};
        palette.colors = colours > 0 ? palette_colours.data() : nullptr;
        format.palette = &palette;
    }
    Uint32* masks[] = {&format.Rmask, &format.Gmask, &format.Bmask, &format.Amask};
    Uint8* shifts[] = {&format.Rshift, &format.Gshift, &format.Bshift, &format.Ashift};
    Uint8* losses[] = {&format.Rloss, &format.Gloss, &format.Bloss, &format.Aloss};
    for (int k = 0; k < 4; ++k) {
        *masks[k] = static_cast<Uint32>(in.byte()) << (8 * k);
        *shifts[k] = static_cast<Uint8>(in.byte() % 32);
        *losses[k] = static_cast<Uint8>(in.byte() % 9);
    }
    surface.format = &format;
    // As malloc does, a block even for no bytes.
    const size_t bytes = static_cast<size_t>(surface.pitch) * static_cast<size_t>(std::max(surface.h, 0));
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]());
    std::copy_n(in.data, std::min(in.size, bytes), pixels.get());
    surface.pixels = has_pixels ? pixels.get() : nullptr;

    std::string error;
    if (!surface_readable(&surface, error))
        return 0;
    std::vector<Rgb8> row(static_cast<size_t>(surface.w));
    for (int y = 0; y < surface.h; ++y)
        surface_row(&surface, y, row.data());
    return 0;
}
