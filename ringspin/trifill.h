// Flat triangle filler: paints the even lines of one triangle in one colour
// into buffer, taken as lines of exactly 320 pixels of 16 or 32 bits.
#pragma once

#include <cstdint>

using trifill_fn = void (*)(int x1, int y1, int x2, int y2, int x3, int y3,
                            uint8_t r, uint8_t g, uint8_t b);

void trifill16(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b);
void trifill32(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b);

extern trifill_fn trifill;  // the filler for the surface's depth, set by the driver

// The filler's fixed buffer geometry: the torus demo's 320 x 200 screen.
constexpr int kBufferWidth = 320;
constexpr int kBufferHeight = 200;
