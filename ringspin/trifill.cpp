// Flat triangle filler for 16- and 32-bit pixels: one edge walker for both
// depths, painting the even lines of a triangle into buffer.
#include "trifill.h"
#include "xutils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

trifill_fn trifill = nullptr;

float advance_edge(float x, float step, int64_t n)
{
    // Inside one binade of x every addition of step rounds to the same
    // increment, once the mantissa parity that decides ties has settled
    // (checked by taking the next two steps). So a run of steps that stays
    // in the binade is one multiplication, and only the few steps around a
    // change of binade are taken one at a time.
    while (n > 0) {
        const float next = x + step;
        --n;
        if (next == x)
            return x;  // the step is lost in rounding, now and for ever
        x = next;
        if (n < 2 || !(std::fabs(x) >= FLT_MIN))
            continue;
        const float after = x + step;
        const double d = static_cast<double>(after) - x;
        if (d == 0 || static_cast<double>(after + step) - after != d)
            continue;
        int exponent;
        std::frexp(x, &exponent);  // |x| lies in [lo, hi)
        const double lo = std::ldexp(1.0, exponent - 1);
        const double hi = std::ldexp(1.0, exponent);
        // Mirror to positive x; every quantity below is exact in double.
        const double sign = x > 0 ? 1.0 : -1.0;
        const double xs = sign * x;
        const double ss = sign * step;
        const double room = ss > 0 ? hi - (xs + ss) : (xs + ss) - lo;
        if (room < 0)
            continue;
        // Steps 0..floor(room / |d|) keep x + step in the binade; one fewer
        // guards against the rounding of the quotient.
        const double fits = std::floor(room / std::fabs(d)) - 1;
        if (fits < 1)
            continue;
        const int64_t k = std::min(n, static_cast<int64_t>(fits));
        x = static_cast<float>(x + static_cast<double>(k) * d);  // on the grid: exact
        n -= k;
    }
    return x;
}

namespace {
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kGreen565 = 0x07E0;

template <typename Pixel>
Pixel pack_colour(uint8_t r, uint8_t g, uint8_t b);

template <>
uint16_t pack_colour<uint16_t>(uint8_t r, uint8_t g, uint8_t b)
{
    return static_cast<uint16_t>(((r << 8) & kRed565) | ((g << 3) & kGreen565) | (b >> 3));
}

template <>
uint32_t pack_colour<uint32_t>(uint8_t r, uint8_t g, uint8_t b)
{
    return (uint32_t{r} << 16) + (uint32_t{g} << 8) + b;
}

// A difference of two vertex coordinates as the filler's float. Formed in
// 64 bits so that no input overflows; in range it is the int difference.
float difference(int a, int b)
{
    return static_cast<float>(int64_t{a} - b);
}

template <typename Pixel>
void draw_span(Pixel* line, float xx1, float xx2, Pixel c)
{
    int xxx1 = truncate_to_int(xx1);
    int xxx2 = truncate_to_int(xx2);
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
    for (int x = xxx1; x <= xxx2; ++x)
        line[x] = c;
}

// The even lines from yy up to, not including, end, both edges stepping two
// lines at a time. Lines above the buffer are stepped over with the same
// float rounding (the edges reach line 0 as if they had been drawn); the
// lines below it are left out, and then so are the edges' final values.
template <typename Pixel>
void draw_lines(Pixel* pixels, int64_t yy, int64_t end, float& xx1, float step1, float& xx2,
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
        draw_span(pixels + yy * kBufferWidth, xx1, xx2, c);
        xx1 += step1;
        xx2 += step2;
    }
}

template <typename Pixel>
void fill_triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g,
                   uint8_t b)
{
    const Pixel c = pack_colour<Pixel>(r, g, b);

    // Strict comparisons: of two upper vertices on one line, the one passed
    // first stays vertex 1, and that decides where a flat top's long edge starts.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 > y3) {
        std::swap(x1, x3);
        std::swap(y1, y3);
    }
    if (y2 > y3) {
        std::swap(x2, x3);
        std::swap(y2, y3);
    }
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

    Pixel* const pixels = reinterpret_cast<Pixel*>(buffer);
    float xx1 = static_cast<float>(x1);
    float xx2 = xx1;
    if (y1 != y2) {
        int64_t yy = y1;
        if (yy & 1) {
            xx1 += pente1;
            xx2 += pente2;
            ++yy;
        }
        draw_lines(pixels, yy, y2, xx1, step1, xx2, pente2 + pente2, c);
    }
    if (y2 >= kBufferHeight || y2 == y3)
        return;

    xx2 = static_cast<float>(x2);
    int64_t yy = y2;
    if (yy & 1) {
        // xx1 is not advanced here: after an odd flat top it stays one line
        // behind for the whole lower half, and that lag is part of the picture.
        xx2 += pente3;
        ++yy;
    }
    draw_lines(pixels, yy, y3, xx1, step1, xx2, pente3 + pente3, c);
}
}  // namespace

void trifill16(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    fill_triangle<uint16_t>(x1, y1, x2, y2, x3, y3, r, g, b);
}

void trifill32(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    fill_triangle<uint32_t>(x1, y1, x2, y2, x3, y3, r, g, b);
}
