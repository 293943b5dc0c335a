// The copy of a frame to a screen n times as wide and high: every pixel
// repeated n x n times. Pixels of 2 or 4 bytes, copied bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

// Line src of w pixels becomes n screen lines, pitch bytes apart from dst,
// each w * n pixels long. n = 1 is a plain copy.
void zoom_line(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n);

// The h lines of a frame, src_pitch bytes apart, onto h * n screen lines.
void zoom_frame(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                int bytes_per_pixel, int n);
