// Flat triangle filler for 16- and 32-bit pixels: one edge walker for both
// depths, painting the even lines of a triangle into buffer. The spans are
// stored by a plain loop, by 128- or 256-bit stores or by masked 512-bit
// stores, as the CPU path says. In lists, the vector paths take the runs of
// triangles inside the buffer a vector's lanes at a time (span_batch.h).
#include "cpu_path.h"
#include "span_batch.h"
#include "trifill.h"
#include "xutils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>  // x86-64, or WebAssembly's SIMD
#endif
#if defined(RT_X86_PATHS)
#include <immintrin.h>
#endif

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

#if defined(__SSE2__)
struct sse2_run {
    static constexpr int kWindowBytes = 16;
    template <typename Pixel>
    static void fill(Pixel* first, int count, Pixel c)
    {
        auto* p = reinterpret_cast<uint8_t*>(first);
        const size_t bytes = size_t(count) * sizeof(Pixel);
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour_word(c)));
        if (bytes < 16) {
            fill_short(p, bytes, uint64_t{colour_word(c)} * 0x0000000100000001u);
            return;
        }
        uint8_t* const last = p + bytes - 16;
        for (; p < last; p += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last), v);
    }

    // Bytes from to to - 1 of the window take the colour word's bytes.
    static void blend_window(uint8_t* window, int from, int to, uint32_t colour)
    {
        const __m128i mask = _mm_and_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWindowMask + kMaskFrom - from)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWindowMask + kMaskTo - to)));
        auto* const at = reinterpret_cast<__m128i*>(window);
        const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(mask, v), _mm_andnot_si128(mask, _mm_loadu_si128(at))));
    }
};
#endif

#if defined(RT_X86_PATHS)
struct avx2_run {
    static constexpr int kWindowBytes = 32;

    template <typename Pixel>
    RT_TARGET_AVX2 static void fill(Pixel* first, int count, Pixel c)
    {
        auto* p = reinterpret_cast<uint8_t*>(first);
        const size_t bytes = size_t(count) * sizeof(Pixel);
        if (bytes < 16) {
            fill_short(p, bytes, uint64_t{colour_word(c)} * 0x0000000100000001u);
            return;
        }
        const __m256i v = _mm256_set1_epi32(static_cast<int>(colour_word(c)));
        if (bytes <= 32) {
            const __m128i h = _mm256_castsi256_si128(v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), h);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + bytes - 16), h);
            return;
        }
        uint8_t* const last = p + bytes - 32;
        for (; p < last; p += 32)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(last), v);
    }

    static RT_TARGET_AVX2 void blend_window(uint8_t* window, int from, int to, uint32_t colour)
    {
        const __m256i mask = _mm256_and_si256(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWindowMask + kMaskFrom - from)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kWindowMask + kMaskTo - to)));
        auto* const at = reinterpret_cast<__m256i*>(window);
        const __m256i v = _mm256_set1_epi32(static_cast<int>(colour));
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), v, mask));
    }
};

// Every span as masked 512-bit stores: no choice of store size per span, and
// the mask keeps the pixels past the span's end untouched.
struct avx512_run {
    static constexpr int kWindowBytes = 0;  // masked stores need no window
    static RT_TARGET_AVX512 inline void fill(uint16_t* first, int count, uint16_t c)
    {
        const __m512i v = _mm512_set1_epi16(static_cast<short>(c));
        constexpr int kPerStore = 32;
        do {
            // bzhi reads only the low 8 bits of its index: a span of 256
            // pixels or more would get a short mask without the min.
            const __mmask32 m = _bzhi_u32(~0u, static_cast<unsigned>(std::min(count, kPerStore)));
            _mm512_mask_storeu_epi16(first, m, v);
            first += kPerStore;
            count -= kPerStore;
        } while (count > 0);
    }
    static RT_TARGET_AVX512 inline void fill(uint32_t* first, int count, uint32_t c)
    {
        const __m512i v = _mm512_set1_epi32(static_cast<int>(c));
        constexpr int kPerStore = 16;
        do {
            const auto m = static_cast<__mmask16>(
                _bzhi_u32(0xFFFFu, static_cast<unsigned>(std::min(count, kPerStore))));
            _mm512_mask_storeu_epi32(first, m, v);
            first += kPerStore;
            count -= kPerStore;
        } while (count > 0);
    }
};
#endif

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
__attribute__((always_inline)) inline void fill_triangle(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g,
                   uint8_t b)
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

    Pixel* const pixels = reinterpret_cast<Pixel*>(buffer);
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

template <typename Pixel, typename Run>
__attribute__((always_inline)) inline void fill_list_with(const flat_triangle* list, int count)
{
    for (int n = 0; n < count; ++n) {
        const flat_triangle& t = list[n];
        if (inside_buffer(t))
            fill_triangle<Pixel, Run, true>(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b);
        else
            fill_triangle<Pixel, Run>(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b);
    }
}

// The span stores of each path.
template <cpu_path P>
struct run_for {
    using type = plain_run;
};
#if defined(__SSE2__)
template <>
struct run_for<cpu_path::sse2> {
    using type = sse2_run;
};
#endif
#if defined(RT_X86_PATHS)
template <>
struct run_for<cpu_path::avx2> {
    using type = avx2_run;
};
template <>
struct run_for<cpu_path::avx512> {
    using type = avx512_run;
};
#endif

// The walker instantiated once per path and depth, each compiled for its
// path's instructions.
template <typename Pixel>
void fill_on_path(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    on_cpu_path([&](auto path) __attribute__((always_inline)) {
        fill_triangle<Pixel, typename run_for<decltype(path)::value>::type>(x1, y1, x2, y2, x3, y3, r, g, b);
    });
}

// The passes over triangles inside the buffer for the current path, if it
// has them. AVX-512 machines take the AVX2 ones: their masked stores were no
// help against the walker's loop ends.
using inside_fn = void (*)(const flat_triangle* list, int count, int bytes_per_pixel);
inside_fn inside_passes()
{
    switch (current_cpu_path()) {
#if defined(RT_X86_PATHS)
    case cpu_path::avx512:
    case cpu_path::avx2:
        return fill_inside_avx2;
#endif
#if defined(__SSE2__)
    case cpu_path::sse2:
        return fill_inside_sse2;
#endif
    default:
        return nullptr;
    }
}

// The triangles one by one through the walker of the current path.
template <typename Pixel>
void walk_list(const flat_triangle* list, int count)
{
    on_cpu_path([&](auto path) __attribute__((always_inline)) {
        fill_list_with<Pixel, typename run_for<decltype(path)::value>::type>(list, count);
    });
}

template <typename Pixel>
void list_on_path(const flat_triangle* list, int count, bool all_inside)
{
    const inside_fn passes = inside_passes();
    if (passes == nullptr) {
        walk_list<Pixel>(list, count);
        return;
    }
    if (all_inside) {
        passes(list, count, int(sizeof(Pixel)));
        return;
    }
    // Runs of triangles inside the buffer through the passes, the others
    // one by one through the walker, clipped; all in the list's order.
    int n = 0;
    while (n < count) {
        int inside = 0;
        while (n + inside < count && inside_buffer(list[n + inside]))
            ++inside;
        if (inside > 0) {
            passes(list + n, inside, int(sizeof(Pixel)));
            n += inside;
        } else {
            walk_list<Pixel>(list + n, 1);
            ++n;
        }
    }
}
}  // namespace

void trifill16(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    fill_on_path<uint16_t>(x1, y1, x2, y2, x3, y3, r, g, b);
}

void trifill32(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b)
{
    fill_on_path<uint32_t>(x1, y1, x2, y2, x3, y3, r, g, b);
}

namespace {
void fill_list(const flat_triangle* list, int count, bool all_inside)
{
    // Which filler trifill holds is checked once for the whole list.
    if (trifill == trifill16) {
        list_on_path<uint16_t>(list, count, all_inside);
    } else if (trifill == trifill32) {
        list_on_path<uint32_t>(list, count, all_inside);
    } else {
        for (int n = 0; n < count; ++n) {
            const flat_triangle& t = list[n];
            trifill(t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b);
        }
    }
}
}  // namespace

void trifill_list(const flat_triangle* list, int count)
{
    fill_list(list, count, false);
}

bool box_inside_buffer(int x0, int x1, int y0, int y1)
{
    return in_column(x0) && in_column(x1) && in_line(y0) && in_line(y1);
}

void trifill_inside_list(const flat_triangle* list, int count)
{
    fill_list(list, count, true);
}
