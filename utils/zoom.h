// The copy of a frame to a screen n times as wide and high: every pixel
// repeated n x n times, either bit for bit or widened from 5-6-5 to the
// display's 32-bit pixels on the way.
#pragma once

#include "screen_store.h"

#include <cstddef>
#include <cstdint>

// Where a display's 32-bit pixel holds its 8-bit channels: the number of
// the lowest bit of red, green and blue (16, 8 and 0 for 0x00RRGGBB).
struct rgb_shifts {
    int r, g, b;
};

// The 32-bit pixel that shows the 5-6-5 pixel p: each channel widened to 8
// bits by shifting, its low bits zero, as SDL widens them itself when it
// shows a 16-bit surface on a 24-bit display.
constexpr uint32_t widen_565(uint16_t p, rgb_shifts to)
{
    const uint32_t r = (p >> 11) << 3, g = ((p >> 5) & 0x3Fu) << 2, b = (p & 0x1Fu) << 3;
    return r << to.r | g << to.g | b << to.b;
}

// Line src of w pixels becomes n screen lines, pitch bytes apart from dst,
// each w * n pixels long, stored as how says (end_lines after the last).
// n = 1 is a plain copy.
void zoom_line(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n,
               zoom_store how);

// The h lines of a frame, src_pitch bytes apart, onto h * n screen lines,
// stored as how says for a screen of that size.
void zoom_frame(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                int bytes_per_pixel, int n, zoom_store how);

// The same for a frame of 5-6-5 pixels onto a screen of 32-bit pixels laid
// out as `to` says: the widening and the zoom in one pass over the screen.
void zoom_frame_565(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                    int n, rgb_shifts to, zoom_store how);
