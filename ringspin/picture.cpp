// The background picture, converted through SDL_MapRGB.
#include "picture.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>

namespace {
void store_pixel(uint8_t* data, int index, int factor, Uint32 pixel)
{
    if (factor == 2) {
        const auto p16 = static_cast<Uint16>(pixel);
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

bool convert_picture(std::FILE* f, const SDL_PixelFormat* format, int factor, uint8_t* data)
{
    // SDL_MapRGB takes a non-const format in SDL 1.2.
    auto* fmt = const_cast<SDL_PixelFormat*>(format);
    for (int i = 0; i < kPicturePixels; ++i) {
        const uint16_t word = read_word(f);
        // A read that fails sets the stream's error flag and errno.
        if (std::ferror(f) != 0)
            return false;
        // 5-6-5 widened by shifting; the low bits stay zero.
        const auto red = static_cast<Uint8>((word >> 8) & 0xF8);
        const auto green = static_cast<Uint8>((word >> 3) & 0xFC);
        const auto blue = static_cast<Uint8>((word << 3) & 0xF8);
        store_pixel(data, i, factor, SDL_MapRGB(fmt, red, green, blue));
    }
    return true;
}

bool load_picture(const std::string& path, const SDL_PixelFormat* format, int factor, uint8_t* data,
                  data_file_error& error)
{
    std::FILE* fichier = open_data_file(path, error);
    if (fichier == nullptr)
        return false;
    const bool converted = convert_picture(fichier, format, factor, data);
    if (!converted)
        error = {"read", path, std::strerror(errno)};  // taken before fclose can change it
    std::fclose(fichier);
    return converted;
}
