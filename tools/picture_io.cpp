// Picture files in and out: SDL_image for reading, libpng's simplified API for writing.
#include "picture_io.h"

#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <cstring>

namespace {

constexpr int kOpaque = 255;

// One pixel of a locked surface, of any depth, as a raw value for SDL_GetRGBA.
Uint32 read_pixel(const SDL_Surface* s, int x, int y)
{
    const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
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

uint8_t over_black(Uint8 channel, Uint8 alpha)
{
    return static_cast<uint8_t>((channel * alpha + kOpaque / 2) / kOpaque);
}

}  // namespace

bool load_picture(const std::string& path, Picture& picture, std::string& error)
{
    SDL_Surface* surface = IMG_Load(path.c_str());
    if (surface == nullptr) {
        error = "cannot read picture '" + path + "': " + IMG_GetError();
        return false;
    }
    if (surface->w <= 0 || surface->h <= 0 || SDL_LockSurface(surface) != 0) {
        error = "cannot read picture '" + path + "': empty or unusable picture";
        SDL_FreeSurface(surface);
        return false;
    }
    picture = Picture(surface->w, surface->h);
    for (int y = 0; y < surface->h; ++y)
        for (int x = 0; x < surface->w; ++x) {
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(read_pixel(surface, x, y), surface->format, &r, &g, &b, &a);
            picture.at(x, y) = Rgb8{over_black(r, a), over_black(g, a), over_black(b, a)};
        }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return true;
}

bool save_png(const std::string& path, const Picture& picture, std::string& error)
{
    static_assert(sizeof(Rgb8) == 3, "pixels are packed RGB triples");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;

    // First ask for the size, then encode into memory.
    png_alloc_size_t size = 0;
    const void* pixels = picture.pixels.data();
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr)) {
        error = std::string("cannot encode PNG for '") + path + "': " + image.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, nullptr)) {
        error = std::string("cannot encode PNG for '") + path + "': " + image.message;
        return false;
    }
    bytes.resize(size);
    return write_file_atomically(path, bytes, error);
}
