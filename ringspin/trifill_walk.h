// The filler's edge walker, one procedure for both depths and every CPU
// path: Pixel is the canvas's pixel, Run how a path stores a span. Each
// path's file instantiates it for its instructions (walk_list), and has its
// own copy of everything here (an unnamed namespace): a file built for AVX2
// includes it under that target, and no function compiled for one path can
// stand in for another's.
#pragma once

#include "trifill.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace trifill_walk {
namespace {
// The red and green fields of a 5-6-5 pixel.
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kGreen565 = 0x07E0;

template <typename Pixel>
Pixel pack_colour(uint8_t r, uint8_t g, uint8_t b);

template <>
inline uint16_t pack_colour<uint16_t>(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint16_t>(((r << 8) & kRed565) | ((g << 3) & kGreen565) | (b >> 3));
}

template <>
inline uint32_t pack_colour<uint32_t>(uint8_t r, uint8_t g, uint8_t b)
{
    return (uint32_t{r} << 16) + (uint32_t{g} << 8) + b;
}

// A difference of two vertex coordinates as the filler's float. Formed in
// 64 bits so that no input overflows; in range it is the int difference.
inline float difference(int a, int b)
{
    return static_cast<float>(int64_t{a} - b);
}

// The run of one span: the plain path stores a pixel at a time.
struct plain_run {
    static constexpr int kWindowBytes = 0;  // a pixel at a time
    template <typename Pixel>
    static void fill(Pixel* first, int count, Pixel c)
    {
        for (int x = 0; x < count; ++x)
            first[x] = c;
    }
};

// Small runs as two stores of 2, 4 or 8 bytes that may overlap: every store
// starts on a pixel, so the repeated colour lines up wherever it lands.
inline void fill_short(uint8_t* p, size_t bytes, uint64_t pattern)
{
    if (bytes >= 8) {
        std::memcpy(p, &pattern, 8);
        std::memcpy(p + bytes - 8, &pattern, 8);
    } else if (bytes >= 4) {
        const auto w = static_cast<uint32_t>(pattern);
        std::memcpy(p, &w, 4);
        std::memcpy(p + bytes - 4, &w, 4);
    } else {
        const auto h = static_cast<uint16_t>(pattern);
        std::memcpy(p, &h, 2);
    }
}

template <typename Pixel>
uint32_t colour_word(Pixel c)
{
    return sizeof(Pixel) == 2 ? uint32_t{c} * 0x00010001u : uint32_t{c};
}

// Exchanges a and b where mask is all ones, by their bits: written as
// selects, such exchanges were compiled into branches, which are
// mispredicted where the data follow no pattern.
__attribute__((always_inline)) inline void exchange_where(uint32_t mask, int& a, int& b)
{
    const uint32_t d = (static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b)) & mask;
    a = static_cast<int>(static_cast<uint32_t>(a) ^ d);
    b = static_cast<int>(static_cast<uint32_t>(b) ^ d);
}

// Columns lo to hi of one buffer line. Where the path has vectors, a span
// that fits in one, most spans, is one load, blend and store of a window
// inside the line, without a branch on its length (the lengths follow no
// pattern); the pixels around the span are written back as they were read.
// Longer spans, and paths without such windows, store the span alone.
template <typename Run, typename Pixel>
__attribute__((always_inline)) inline void fill_columns(Pixel* line, int lo, int hi, Pixel c)
{
    constexpr int kPerWindow = Run::kWindowBytes / int(sizeof(Pixel));
    static_assert(kBufferWidth >= kPerWindow, "a window fits in a line");
    const int count = hi - lo + 1;
    if constexpr (kPerWindow == 0) {
        Run::fill(line + lo, count, c);
    } else {
        if (count > kPerWindow) {
            Run::fill(line + lo, count, c);
            return;
        }
        const int start = std::min(lo, kBufferWidth - kPerWindow);
        const int from = (lo - start) * int(sizeof(Pixel));
        Run::blend_window(reinterpret_cast<uint8_t*>(line + start), from, from + count * int(sizeof(Pixel)),
                          colour_word(c));
    }
}

// A span of a triangle known to lie inside the buffer: no clipping.
template <typename Run, typename Pixel>
__attribute__((always_inline)) inline void draw_span_inside(Pixel* line, float xx1, float xx2, Pixel c)
{
    int lo = static_cast<int>(xx1);
    int hi = static_cast<int>(xx2);
    // Which end of a span lies left follows no pattern (std::min and
    // std::max on the pair became a branch).
    exchange_where(0u - static_cast<uint32_t>(lo > hi), lo, hi);
    fill_columns<Run>(line, lo, hi, c);
}

template <typename Run, typename Pixel>
__attribute__((always_inline)) inline void draw_lines_inside(Pixel* pixels, int yy, int end, float& xx1,
                                                             float step1, float& xx2, float step2, Pixel c)
{
    for (; yy < end; yy += 2) {
        draw_span_inside<Run>(pixels + yy * kBufferWidth, xx1, xx2, c);
        xx1 += step1;
        xx2 += step2;
    }
}

template <typename Run, typename Pixel>
__attribute__((always_inline)) inline void draw_span(Pixel* line, float xx1, float xx2, Pixel c)
{
    int xxx1 = saturate_to_int32(xx1);
    int xxx2 = saturate_to_int32(xx2);
    if (xxx1 > xxx2) {
        const int xtmp = xxx1;
        xxx1 = xxx2;
        xxx2 = xtmp;
    }
    if (xxx2 < 0 || xxx1 >= kBufferWidth)
        return;
    // Clamped once, so the run of stores below carries no test.
    xxx1 = std::max(xxx1, 0);
    xxx2 = std::min(xxx2, kBufferWidth - 1);
    fill_columns<Run>(line, xxx1, xxx2, c);
}

// The even lines from yy up to, not including, end, both edges stepping two
// lines at a time. Lines above the buffer are stepped over with the same
// float rounding (the edges reach line 0 as if they had been drawn); the
// lines below it are left out, and then so are the edges' final values.
template <typename Run, typename Pixel>
__attribute__((always_inline)) inline void draw_lines(Pixel* pixels, int64_t yy, int64_t end, float& xx1, float step1, float& xx2,
                float step2, Pixel c)
{
    if (yy < 0) {
        const int64_t hidden = std::max<int64_t>(0, (std::min<int64_t>(end, 0) - yy + 1) / 2);
        xx1 = advance_edge(xx1, step1, hidden);
        xx2 = advance_edge(xx2, step2, hidden);
        yy += 2 * hidden;
    }
    const int64_t stop = std::min<int64_t>(end, kBufferHeight);
    for (; yy < stop; yy += 2) {
        draw_span<Run>(pixels + yy * kBufferWidth, xx1, xx2, c);
        xx1 += step1;
        xx2 += step2;
    }
}

// One compare-exchange of the vertex ordering without a branch: the order
// of the corners follows no pattern from face to face.
__attribute__((always_inline)) inline void exchange_if_below(int& xa, int& ya, int& xb, int& yb)
{
    const uint32_t exchange = 0u - static_cast<uint32_t>(ya > yb);
    exchange_where(exchange, xa, xb);
    exchange_where(exchange, ya, yb);
}

// x + step when odd is 1, else x + 0.0, which is x itself: x is never -0.0
// here (it starts as an int's conversion). A select rather than a branch:
// whether a triangle's half starts on an odd line follows no pattern.
__attribute__((always_inline)) inline float add_if_odd(float x, float step, int odd)
{
    uint32_t bits;
    std::memcpy(&bits, &step, sizeof bits);
    bits &= 0u - static_cast<uint32_t>(odd);
    float addend;
    std::memcpy(&addend, &bits, sizeof addend);
    return x + addend;
}

template <typename Pixel, typename Run, bool Inside = false>
__attribute__((always_inline)) inline void fill_triangle(Pixel* pixels, int x1, int y1, int x2, int y2, int x3, int y3,
                                                         uint8_t r, uint8_t g, uint8_t b)
{
    const Pixel c = pack_colour<Pixel>(r, g, b);

    // Strict comparisons: of two upper vertices on one line, the one passed
    // first stays vertex 1, and that decides where a flat top's long edge starts.
    exchange_if_below(x1, y1, x2, y2);
    exchange_if_below(x1, y1, x3, y3);
    exchange_if_below(x2, y2, x3, y3);
    if (y1 >= kBufferHeight || y3 <= 0)
        return;  // no drawn line meets the buffer

    float pente1 = 0;
    float pente2 = 0;
    float pente3 = 0;
    if (y3 != y1)
        pente1 = difference(x3, x1) / difference(y3, y1);
    if (y2 != y1)
        pente2 = difference(x2, x1) / difference(y2, y1);
    if (y3 != y2)
        pente3 = difference(x3, x2) / difference(y3, y2);
    // Lines are two apart; the doubled slope is a float sum, not 2 * slope
    // in any wider type.
    const float step1 = pente1 + pente1;

    float xx1 = static_cast<float>(x1);
    float xx2 = xx1;
    if (y1 != y2) {
        const int odd = y1 & 1;
        xx1 = add_if_odd(xx1, pente1, odd);
        xx2 = add_if_odd(xx2, pente2, odd);
        const int64_t yy = int64_t{y1} + odd;
        if (Inside)
            draw_lines_inside<Run>(pixels, int(yy), y2, xx1, step1, xx2, pente2 + pente2, c);
        else
            draw_lines<Run>(pixels, yy, y2, xx1, step1, xx2, pente2 + pente2, c);
    }
    if (y2 >= kBufferHeight || y2 == y3)
        return;

    // xx1 is not advanced here: after an odd flat top it stays one line
    // behind for the whole lower half, and that lag is part of the picture.
    const int odd = y2 & 1;
    xx2 = add_if_odd(static_cast<float>(x2), pente3, odd);
    const int64_t yy = int64_t{y2} + odd;
    if (Inside)
        draw_lines_inside<Run>(pixels, int(yy), y3, xx1, step1, xx2, pente3 + pente3, c);
    else
        draw_lines<Run>(pixels, yy, y3, xx1, step1, xx2, pente3 + pente3, c);
}

// Inside the buffer with a column to spare on each side: the edges, stepped
// in float between corner columns, then truncate to columns within the
// buffer, and the lines run from y1 to y3 - 1. From 1 to the size less 2 in
// one comparison: the subtraction, unsigned, wraps 0 and every negative
// value (INT_MIN too) past the top.
__attribute__((always_inline)) inline bool in_column(int v)
{
    return unsigned(v) - 1u < unsigned(kBufferWidth - 2);
}
__attribute__((always_inline)) inline bool in_line(int v)
{
    return unsigned(v) - 1u < unsigned(kBufferHeight - 2);
}
__attribute__((always_inline)) inline bool inside_buffer(const flat_triangle& t)
{
    return in_column(t.x1) && in_column(t.x2) && in_column(t.x3) && in_line(t.y1) && in_line(t.y2) &&
           in_line(t.y3);
}

// The walker over a list, each triangle inside the canvas without clipping,
// the others clipped: a path's walk stage, instantiated for its instructions.
template <typename Pixel, typename Run>
__attribute__((always_inline)) inline void walk_list(const canvas& c, const flat_triangle* list, int count)
{
    Pixel* const pixels = reinterpret_cast<Pixel*>(c.pixels);
    for (int n = 0; n < count; ++n) {
        const flat_triangle& t = list[n];
        if (inside_buffer(t))
            fill_triangle<Pixel, Run, true>(pixels, t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b);
        else
            fill_triangle<Pixel, Run>(pixels, t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b);
    }
}

}  // namespace
}  // namespace trifill_walk
