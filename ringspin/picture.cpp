// The background picture, converted through a pixel layout: SDL's format's,
// or one that a program without a display names.
#include "picture.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>

namespace {
void store_pixel(uint8_t* data, int index, int factor, uint32_t pixel)
{
    if (factor == 2) {
        const auto p16 = static_cast<uint16_t>(pixel);
        std::memcpy(data + 2 * index, &p16, sizeof p16);
    } else {
        std::memcpy(data + 4 * index, &pixel, sizeof pixel);
    }
}
}  // namespace

uint16_t read_word(std::FILE* f)
{
    // At the end of the file both reads give -1 (all bits set), so a word the
    // file does not hold completely comes out as 0xFFFF.
    const auto hi = static_cast<unsigned>(std::fgetc(f));
    const auto lo = static_cast<unsigned>(std::fgetc(f));
    return static_cast<uint16_t>(((hi << 8) & 0xFF00u) | lo);
}

pixel_layout layout_of(const SDL_PixelFormat* format)
{
    return {format->Rloss, format->Gloss, format->Bloss, format->Rshift, format->Gshift, format->Bshift,
            format->Amask};
}

bool convert_picture(std::FILE* f, const pixel_layout& layout, int factor, uint8_t* data)
{
    for (int i = 0; i < kPicturePixels; ++i) {
        const uint16_t word = read_word(f);
        // A read that fails sets the stream's error flag and errno.
        if (std::ferror(f) != 0)
            return false;
        // 5-6-5 widened by shifting; the low bits stay zero.
        const auto red = static_cast<uint8_t>((word >> 8) & 0xF8);
        const auto green = static_cast<uint8_t>((word >> 3) & 0xFC);
        const auto blue = static_cast<uint8_t>((word << 3) & 0xF8);
        store_pixel(data, i, factor, map_rgb(layout, red, green, blue));
    }
    return true;
}

bool convert_picture(std::FILE* f, const SDL_PixelFormat* format, int factor, uint8_t* data)
{
    return convert_picture(f, layout_of(format), factor, data);
}

bool load_picture(const std::string& path, const pixel_layout& layout, int factor, uint8_t* data,
                  data_file_error& error)
{
    std::FILE* fichier = open_data_file(path, error);
    if (fichier == nullptr)
        return false;
    const bool converted = convert_picture(fichier, layout, factor, data);
    if (!converted)
        error = {"read", path, std::strerror(errno)};  // taken before fclose can change it
    std::fclose(fichier);
    return converted;
}
