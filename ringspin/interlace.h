// The interlaced screen: the picture on the odd lines once, the frame's
// even lines copied onto the even lines every frame, each pixel repeated
// n x n times at a scale n; and the checksum of what it shows.
#pragma once

#include "canvas.h"
#include "frame_memory.h"
#include "run_settings.h"
#include "screen_store.h"

#include <cstddef>
#include <cstdint>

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

// Screen lines are pitch bytes apart, picture and buffer lines line_bytes
// apart. At a scale n above 1, line y of the 320 x 200 frame is screen
// lines n * y to n * y + n - 1, each pixel repeated n times. The lines are
// stored as how says (the display's choice, which init_x returns).

// Picture line k goes to screen line 2k + 1 (lines 1, 3, ..., 199).
void copy_picture_lines(uint8_t* pixels, size_t pitch, const uint8_t* data, size_t line_bytes, int n = 1,
                        zoom_store how = zoom_store::streamed);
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
                               buffer_region shown = kWholeBuffer, zoom_store how = zoom_store::streamed);

// The CRC-32 (crc32.h) of the 320 x 200 screen at its own size: the even
// lines as the frame put them, the odd ones the picture, each pixel as the
// surface holds it. picture is the locked surface's first pixel of the
// screen, scaled n times, its lines pitch bytes apart.
uint32_t screen_checksum(const uint8_t* picture, size_t pitch, int factor, int n = 1);
