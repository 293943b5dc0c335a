// The copy of a frame to a screen n times as wide and high: every pixel
// repeated n x n times, either bit for bit or widened from 5-6-5 to the
// display's 32-bit pixels on the way.
#pragma once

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

// How the zoom stores its screen lines: past the cache (streamed, the
// default: the display reads them next, from another core), through it
// (cached), or past it only for frames larger than a cache holds (by_size,
// for a screen that only this process reads; single lines go past the
// cache then too). The tests and the benchmark set each.
enum class zoom_store { streamed, cached, by_size };
void set_zoom_store(zoom_store how);

// Line src of w pixels becomes n screen lines, pitch bytes apart from dst,
// each w * n pixels long. n = 1 is a plain copy.
void zoom_line(uint8_t* dst, size_t pitch, const uint8_t* src, int w, int bytes_per_pixel, int n);

// zoom_line at scale 1 for a line read for the last time: src's bytes go to
// dst, and src is zeroed as they go, a cache line at a time, where a clear
// of the line after its copy (a memset) took as long again as the copy.
void put_line_and_clear(uint8_t* dst, uint8_t* src, size_t bytes);

// After the lines of zoom_line, before the screen is shown:
// stores past the cache are ordered by nothing else.
void end_lines();

// The h lines of a frame, src_pitch bytes apart, onto h * n screen lines.
void zoom_frame(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                int bytes_per_pixel, int n);

// The same for a frame of 5-6-5 pixels onto a screen of 32-bit pixels laid
// out as `to` says: the widening and the zoom in one pass over the screen.
void zoom_frame_565(uint8_t* dst, size_t pitch, const uint8_t* src, size_t src_pitch, int w, int h,
                    int n, rgb_shifts to);
