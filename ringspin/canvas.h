// The frame that the torus engine draws into, as one value: its pixels and
// its geometry, which the engine's stages are handed instead of globals.
#pragma once

#include <cstddef>
#include <cstdint>

// The torus demo's 320 x 200 frame. The filler's lines are this long, a
// constant of its loops, as the canvas it is handed says.
constexpr int kBufferWidth = 320;
constexpr int kBufferHeight = 200;

struct canvas {
    uint8_t* pixels;      // pixel (x, y) at pixels + y * pitch + x * bytes_per_pixel
    int width, height;    // in pixels
    size_t pitch;         // bytes from a line to the next
    int bytes_per_pixel;  // 2 or 4
};

// The torus frame at 2 or 4 bytes a pixel, lines back to back.
constexpr canvas torus_canvas(uint8_t* pixels, int bytes_per_pixel)
{
    return {pixels, kBufferWidth, kBufferHeight, size_t{kBufferWidth} * size_t(bytes_per_pixel), bytes_per_pixel};
}

// A part of the frame: columns x0 to x1 - 1 of lines y0 to y1 - 1.
struct buffer_region {
    int x0, x1, y0, y1;
};
constexpr buffer_region kWholeBuffer{0, kBufferWidth, 0, kBufferHeight};
