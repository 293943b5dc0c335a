// The background picture: image.raw read and converted once to the
// surface's pixels, for the odd lines of the screen.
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

// Converts the 320 x 100 picture of f to format's pixels, factor bytes each,
// into data (kPicturePixels * factor bytes). Returns false, with errno set,
// when reading failed; the end of the file is no failure.
bool convert_picture(std::FILE* f, const SDL_PixelFormat* format, int factor, uint8_t* data);

// Opens the picture at path and converts it as convert_picture does. On
// failure returns false with error set.
bool load_picture(const std::string& path, const SDL_PixelFormat* format, int factor, uint8_t* data,
                  data_file_error& error);
