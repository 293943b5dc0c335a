// The background picture: image.raw read and converted once to the
// surface's pixels (or those of a layout a program without a display
// names), for the odd lines of the screen.
#pragma once

#include "canvas.h"
#include "data_formats.h"
#include "datafile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct SDL_PixelFormat;

// The picture fills the odd lines of the screen.
static_assert(kPictureWidth == kBufferWidth && 2 * kPictureHeight == kBufferHeight);
constexpr int kPicturePixels = kPictureWidth * kPictureHeight;
constexpr size_t kPictureBytes = size_t{kPicturePixels} * 4;  // room for 32-bit pixels

// The next big-endian 16-bit word of the file; a word the file does not hold
// completely reads as 0xFFFF.
uint16_t read_word(std::FILE* f);

// Where a pixel without palette keeps its channels, as SDL describes it:
// each 8-bit channel loses its low `loss` bits and moves `shift` bits up.
// The picture is mapped through this, so that a program without a display
// (the recorder) maps it as a run on that display does.
struct pixel_layout {
    int r_loss, g_loss, b_loss;
    int r_shift, g_shift, b_shift;
    uint32_t a_mask;
};
constexpr pixel_layout kLayout565{3, 2, 3, 11, 5, 0, 0};       // a 16-bit display
constexpr pixel_layout kLayoutXrgb8888{0, 0, 0, 16, 8, 0, 0};  // a 32-bit display

// The pixel of (r, g, b): SDL_MapRGB's value for a format of that layout.
constexpr uint32_t map_rgb(const pixel_layout& f, uint8_t r, uint8_t g, uint8_t b)
{
    return uint32_t(r >> f.r_loss) << f.r_shift | uint32_t(g >> f.g_loss) << f.g_shift |
           uint32_t(b >> f.b_loss) << f.b_shift | f.a_mask;
}

// The layout of an SDL pixel format.
pixel_layout layout_of(const SDL_PixelFormat* format);

// Converts the 320 x 100 picture of f to pixels of the given layout, factor
// bytes each, into data (kPicturePixels * factor bytes). Returns false, with
// errno set, when reading failed; the end of the file is no failure.
bool convert_picture(std::FILE* f, const pixel_layout& layout, int factor, uint8_t* data);
// The same for the pixels of an SDL format.
bool convert_picture(std::FILE* f, const SDL_PixelFormat* format, int factor, uint8_t* data);

// Opens the picture at path and converts it as convert_picture does. On
// failure returns false with error set.
bool load_picture(const std::string& path, const pixel_layout& layout, int factor, uint8_t* data,
                  data_file_error& error);
