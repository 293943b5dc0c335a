// The torus driver's work besides calling SDL: options, the background
// picture and the scan-line copies, in functions a test can call.
#pragma once

#include "data_formats.h"
#include "datafile.h"
#include "trifill.h"
#include "display_open.h"
#include "watch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct SDL_PixelFormat;

enum class option_action { run, help, try_help };

// Reads the long options with getopt_long; sets optfps. Prints nothing.
option_action read_options(int argc, char** argv);

void print_usage(std::FILE* out, const char* argv0);
void print_try(std::FILE* out, const char* argv0);

// Bytes per pixel for a depth in bits: 15 and 16 give 2, 24 gives 3, 32 gives 4.
constexpr int bytes_per_pixel(int depth) { return (depth + 7) / 8; }
// The filler and the copies handle 2- and 4-byte pixels only.
constexpr bool usable_factor(int factor) { return factor == 2 || factor == 4; }

// SDL 1.2 keeps a surface's pitch in 16 bits: the widest mode, this one's
// lines at the largest scale in 32-bit pixels, must fit there.
static_assert(size_t{kBufferWidth} * kMaxScale * 4 <= UINT16_MAX);

// Whether a surface has room for the 320 x 200 interlaced copies, each
// pixel repeated n x n times.
constexpr bool surface_fits(int w, int h, size_t pitch, int factor, int n = 1)
{
    return surface_has_room(w, h, pitch, factor, kBufferWidth * n, kBufferHeight * n);
}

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

// The interlace. Screen lines are pitch bytes apart, picture and buffer
// lines line_bytes apart. At a scale n above 1, line y of the 320 x 200
// frame is screen lines n * y to n * y + n - 1, each pixel repeated n times.
// Picture line k goes to screen line 2k + 1 (lines 1, 3, ..., 199).
void copy_picture_lines(uint8_t* pixels, size_t pitch, const uint8_t* data, size_t line_bytes,
                        int n = 1);
// Zeroes the even lines of the frame: the only ones the filler paints and
// the copy reads, so the odd ones may keep whatever they hold. Outside
// drawn they must be zero already.
void clear_even_lines(uint8_t* frame, size_t line_bytes, buffer_region drawn = kWholeBuffer);
// Buffer line n goes to screen line n, for the even n only (0, 2, ..., 198),
// and is then cleared for the next frame, while it is still in the cache.
// Outside drawn the frame's even lines must be zero, and outside shown the
// screen's (the region of the frame copied last, or the whole buffer when
// the screen may hold anything): where both are zero nothing is read or
// stored, and the screen keeps its zeros.
void copy_and_clear_even_lines(uint8_t* pixels, size_t pitch, uint8_t* frame, size_t line_bytes,
                               int n = 1, buffer_region drawn = kWholeBuffer,
                               buffer_region shown = kWholeBuffer);

// The CRC-32 (crc32.h) of the 320 x 200 screen at its own size: the even
// lines as the frame put them, the odd ones the picture, each pixel as the
// surface holds it. picture is the locked surface's first pixel of the
// screen, scaled n times, its lines pitch bytes apart.
uint32_t screen_checksum(const uint8_t* picture, size_t pitch, int factor, int n = 1);
