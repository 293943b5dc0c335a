// The page's colour conversion against canvas pixels written down by hand:
// pure red, green and blue, white and black in both surface formats, the
// widening of 5- and 6-bit channels, and the top byte of a 32-bit pixel
// ignored. The page test holds the page against desktop frames converted by
// this same function, so only this table can see the conversion itself wrong.
#include "canvas_pixels.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {
using rgba = std::array<uint8_t, 4>;

template <class Pixel>
struct pixel_case {
    const char* name;
    Pixel pixel;  // in the machine's byte order, as the surface holds it
    rgba canvas;
};

const pixel_case<uint16_t> k16BitPixels[] = {
    {"red", 0xF800, {255, 0, 0, 255}},
    {"green", 0x07E0, {0, 255, 0, 255}},
    {"blue", 0x001F, {0, 0, 255, 255}},
    {"white", 0xFFFF, {255, 255, 255, 255}},
    {"black", 0x0000, {0, 0, 0, 255}},
    // Each channel at its half: 10000 becomes 10000100, 100000 becomes 10000010.
    {"grey", 0x8410, {132, 130, 132, 255}},
    {"lowest bits", 0x0821, {8, 4, 8, 255}},
};

const pixel_case<uint32_t> k32BitPixels[] = {
    {"red", 0x00FF0000, {255, 0, 0, 255}},
    {"green", 0x0000FF00, {0, 255, 0, 255}},
    {"blue", 0x000000FF, {0, 0, 255, 255}},
    {"white", 0x00FFFFFF, {255, 255, 255, 255}},
    {"black", 0x00000000, {0, 0, 0, 255}},
    {"top byte ignored", 0xFF102030, {0x10, 0x20, 0x30, 255}},
};

// Converts the whole table as one surface row, so that each pixel is also
// checked at its place among the others.
using conversion = void (*)(const uint8_t*, size_t, int, uint8_t*);

template <class Pixel, size_t N>
void expect_table(const pixel_case<Pixel> (&cases)[N], conversion convert = surface_to_rgba)
{
    uint8_t surface[N * sizeof(Pixel)];
    for (size_t k = 0; k < N; ++k)
        std::memcpy(surface + k * sizeof(Pixel), &cases[k].pixel, sizeof(Pixel));
    uint8_t canvas[N * 4];
    convert(surface, N, sizeof(Pixel), canvas);
    for (size_t k = 0; k < N; ++k) {
        rgba got;
        std::memcpy(got.data(), canvas + 4 * k, 4);
        EXPECT_EQ(got, cases[k].canvas) << sizeof(Pixel) * 8 << " bits, " << cases[k].name;
    }
}

TEST(CanvasPixels, SixteenBitPixels)
{
    expect_table(k16BitPixels);
}

TEST(CanvasPixels, ThirtyTwoBitPixels)
{
    expect_table(k32BitPixels);
}

// The screenshots' and clips' pixels, as the recorder writes them: 5-6-5
// widened with the low bits zero (white is 248, 252, 248), 32-bit pixels
// as the canvas has them.
const pixel_case<uint16_t> k16BitRecorded[] = {
    {"red", 0xF800, {248, 0, 0, 255}},
    {"green", 0x07E0, {0, 252, 0, 255}},
    {"blue", 0x001F, {0, 0, 248, 255}},
    {"white", 0xFFFF, {248, 252, 248, 255}},
    {"black", 0x0000, {0, 0, 0, 255}},
    {"grey", 0x8410, {128, 128, 128, 255}},
    {"lowest bits", 0x0821, {8, 4, 8, 255}},
};

TEST(CanvasPixels, RecordedPixels)
{
    expect_table(k16BitRecorded, surface_to_recorded_rgba);
    expect_table(k32BitPixels, surface_to_recorded_rgba);
}
}  // namespace
