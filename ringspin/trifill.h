// Flat triangle filler: paints the even lines of one triangle in one colour
// into buffer, taken as lines of exactly 320 pixels of 16 or 32 bits.
#pragma once

#include "saturate.h"

#include <cstdint>

using trifill_fn = void (*)(int x1, int y1, int x2, int y2, int x3, int y3,
                            uint8_t r, uint8_t g, uint8_t b);

void trifill16(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b);
void trifill32(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b);

extern trifill_fn trifill;  // the filler for the surface's depth, set by the driver

// The filler's fixed buffer geometry: the torus demo's 320 x 200 screen.
constexpr int kBufferWidth = 320;
constexpr int kBufferHeight = 200;

// A part of the buffer: columns x0 to x1 - 1 of lines y0 to y1 - 1.
struct buffer_region {
    int x0, x1, y0, y1;
};
constexpr buffer_region kWholeBuffer{0, kBufferWidth, 0, kBufferHeight};

// An edge's x after n steps of step, each added and rounded to float
// one at a time, as the filler's line loop steps it. Exposed for its tests.
float advance_edge(float x, float step, int64_t n);

// One face as the filler takes it: the corners on the screen and the colour.
// Aligned to 32 bytes, so that vector code reads and writes a face as one
// aligned vector (the last word and a half are padding).
struct alignas(32) flat_triangle {
    int32_t x1, y1, x2, y2, x3, y3;
    uint8_t r, g, b;
};

// Fills list[0..count) in order with the variant that trifill points to, as
// that many calls through trifill would; the two fillers of this file run
// inlined, without a call per triangle.
void trifill_list(const flat_triangle* list, int count);

// Whether every triangle with its corners in columns x0 to x1 and lines y0
// to y1 lies inside the buffer as the filler sees it, with no clipping.
bool box_inside_buffer(int x0, int x1, int y0, int y1);
// trifill_list for a list whose corners all lie in such a box: the filler
// then need not look at each triangle for it.
void trifill_inside_list(const flat_triangle* list, int count);
