// libFuzzer harness: the converter's whole road from a picture file to the
// two raw files, in one process: the declared-size check, SDL_image's
// decoder, the check of the surface it gives, the rows read from it, the cut
// and the area average to both formats, and the raw files' bytes and back.
// Input: one byte (bit 0: the file is named .tga; bit 1: --crop), then the
// file's bytes.
//
// SDL_image is not built for fuzzing: only our code guides the search, and a
// decoder that hangs or crashes on its own is no finding of ours (the
// converter runs it in a process of its own, with limits).
#include "fuzz_input.h"
#include "picture_size.h"
#include "rawformats.h"
#include "resample.h"
#include "surface_rows.h"

#include <SDL.h>
#include <SDL_image.h>

namespace {

void convert(const Picture& picture, const RawFormat& format, int shown_width, int shown_height, bool crop)
{
    const Picture cropped =
        crop ? cut(picture, centred_region(picture.width, picture.height, shown_width, shown_height)) : picture;
    const Picture scaled = scale_area_average(cropped, format.width, format.height);
    const std::vector<uint8_t> bytes = encode_picture(format, scaled);
    FUZZ_CHECK(bytes.size() == byte_size(format));
    const Picture back = decode_picture(format, bytes);
    FUZZ_CHECK(back.width == format.width && back.height == format.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in{data, size};
    const uint8_t flags = in.byte();
    const bool named_tga = (flags & 1) != 0;
    const bool crop = (flags & 2) != 0;
    const std::vector<uint8_t> file = in.rest();
    int64_t width = 0, height = 0;
    if (header_declared_size(file, named_tga, width, height) && too_large(width, height))
        return 0;

    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    if (rw == nullptr)
        return 0;
    // IMG_LoadTyped_RW takes a non-const type in SDL_image 1.2.
    char tga[] = "TGA";
    SDL_Surface* surface = named_tga ? IMG_LoadTyped_RW(rw, 1, tga) : IMG_Load_RW(rw, 1);
    if (surface == nullptr)
        return 0;
    std::string error;
    if (SDL_LockSurface(surface) == 0 && surface_readable(surface, error)) {
        Picture picture(surface->w, surface->h);
        for (int y = 0; y < surface->h; ++y)
            surface_row(surface, y, &picture.at(0, y));
        convert(picture, kImageFormat, 320, 200, crop);
        convert(picture, kTextureFormat, 128, 128, crop);
        SDL_UnlockSurface(surface);
    }
    SDL_FreeSurface(surface);
    return 0;
}
