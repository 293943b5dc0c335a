// Triangles inside the buffer a vector's lanes at a time, in two passes,
// written once for every vector width. The first pass steps the edges of as
// many triangles as L has lanes side by side, a triangle to a lane, and
// records each line's window; every lane adds and converts as the filler's
// walker does (trifill.cpp), so the spans are the same. The records are then
// turned around into drawing order, each triangle's lines after the one
// before, and the second pass draws all of a list's spans in one loop. The
// walker's two loops per triangle, whose lengths follow no pattern, end in
// mispredicted branches, and those ends were most of a frame's filling.
//
// L is a width's vector operations (vector_ops.h): sse2_ops in
// trifill_sse2.cpp, avx2_ops in trifill_avx2.cpp, avx512_ops in
// trifill_avx512.cpp. Include this header where L's instruction set is
// enabled.
#pragma once

#include "trifill.h"

#include <cstddef>
#include <cstdint>

// 64 bytes of 0x00, 64 of 0xFF, 64 of 0x00. A window's byte mask for bytes
// from to to - 1 (to at most 64) is the AND of the loads at kMaskFrom - from
// (0xFF from byte from on) and at kMaskTo - to (0xFF below byte to): the
// walker's, which takes any span.
constexpr int kMaskFrom = 64;
constexpr int kMaskTo = 128;
alignas(64) inline constexpr uint8_t kWindowMask[192] = {
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
};

// The mask of every span that fits a window of kBytes bytes of kSize-byte
// pixels, from pixel f to pixel t of the window: one aligned load a vector
// in the passes' second loop, where the walker's two masks were two loads
// and an AND.
template <int kSize, int kBytes>
struct span_masks {
    static constexpr int kPixels = kBytes / kSize;
    alignas(64) uint8_t bytes[kPixels][kPixels][kBytes];
    constexpr span_masks() : bytes{}
    {
        for (int f = 0; f < kPixels; ++f)
            for (int t = f; t < kPixels; ++t)
                for (int b = f * kSize; b < (t + 1) * kSize; ++b)
                    bytes[f][t][b] = 0xFF;
    }
};
template <int kSize, int kBytes>
inline constexpr span_masks<kSize, kBytes> kSpanMasks{};

// The red and green fields of a 5-6-5 pixel.
constexpr uint32_t kRed565 = 0xF800;
constexpr uint32_t kGreen565 = 0x07E0;

namespace span_batch {
constexpr int kMaxLines = kBufferHeight / 2;  // more even lines than a triangle inside has

// A span's window: spans that fit, most of them, are a blend of the window
// each; the longer ones take a branch, mispredicted, and stores of their
// own. With 16-byte vectors, two at either depth: 16 or 8 pixels (at 32
// bits a fifth of the spans are longer, but four blends a span cost more
// than their branch). With 32-byte ones, 16 pixels at 16 bits, where longer
// spans are rare (2 in 100); at 32 bits, where one in five spans is longer
// than 8 pixels, 16 as well. 64-byte vectors record the windows of the
// 32-byte ones (and draw them with those: see draw_spans).
template <class L>
constexpr int window_bytes(int pixel_bytes)
{
    return L::bytes == 16 || pixel_bytes == 2 ? 32 : 64;
}
template <class L, typename Pixel>
constexpr int kWindowBytes = window_bytes<L>(int(sizeof(Pixel)));
template <class L, typename Pixel>
constexpr int kWindowPixels = kWindowBytes<L, Pixel> / int(sizeof(Pixel));

constexpr int log2_of(int n)
{
    return n > 1 ? 1 + log2_of(n / 2) : 0;
}
// A mask's offset is (f * kWindowPixels + t) * kWindowBytes, in shifts.
template <class L, typename Pixel>
constexpr int kPixelsShift = log2_of(kWindowPixels<L, Pixel>);
template <class L, typename Pixel>
constexpr int kMaskShift = log2_of(kWindowBytes<L, Pixel>);

// A span is one word: the pixel where its window starts in buffer in the
// high half, and in the low half the byte offset of its mask in kSpanMasks,
// or, for a span longer than the window, kLongSpan and its last pixel from
// the window's start. Its colour word goes alongside. The second pass then
// takes the two halves apart with a shift and a move.
constexpr uint32_t kLongSpan = 0x8000;
static_assert(kBufferWidth * kBufferHeight <= 0x10000, "a pixel's place fits the high half of a word");

// The lines of the batch being recorded, line k's words for the L::lanes
// triangles at k * L::lanes, in rows of whole blocks of L::lanes lines; each
// block is then turned in place, its row t holding triangle t's lines. The
// spans of a list in drawing order: a batch is recorded while at most
// kSpanCapacity are, and kBatchMost places more hold all it writes, its
// lanes' rows stored whole, each lane's past its end overwritten by the
// next lane's.
// The records live in a span_records (trifill.h), which has room for the
// widest L.
template <class L>
struct records {
    static constexpr int kLineRows = (kMaxLines + L::lanes - 1) / L::lanes * L::lanes;
    static constexpr int kBatchMost = L::lanes * kLineRows;  // the most a batch writes
    static constexpr int kSpanCapacity = span_records::kSpanCapacity;
    static_assert(L::lanes <= span_records::kMostLanes && kLineRows <= span_records::kLineRows,
                  "span_records has room for L's records");
};

// Where a window of kWindowBytes starts so that each of its vectors lies in
// one 64-byte cache line when the span does: a vector across two lines is
// two accesses, and those were half of the second pass's time. A window of
// half a line or less may start anywhere in a line's first half; one of a
// whole line, two vectors of half a line, at a half's start. In pixels.
constexpr int kCacheLineBytes = 64;
template <class L, typename Pixel>
constexpr int kAlignPixels =
    (kWindowBytes<L, Pixel> <= kCacheLineBytes / 2 ? kCacheLineBytes : kCacheLineBytes / 2) / int(sizeof(Pixel));

// The words of L::lanes triangles, list[0..m), as columns: word k of every
// triangle in words[k], a triangle to a lane, zeros for the absent ones.
// Each triangle is read whole, as rows of L::lanes words, and the rows are
// turned into columns.
constexpr int kTriangleWords = int(sizeof(flat_triangle) / sizeof(int32_t));
static_assert(sizeof(flat_triangle) == 8 * sizeof(int32_t) && offsetof(flat_triangle, r) == 6 * sizeof(int32_t),
              "a triangle is eight words, the colour's bytes in the seventh");

template <class L>
inline void load_triangles(const flat_triangle* list, int m, typename L::ints (&words)[kTriangleWords])
{
    if constexpr (L::lanes > kTriangleWords) {
        // A triangle is part of a row: its words first, zeros after them.
        static_assert(2 * sizeof(flat_triangle) == sizeof(typename L::ints), "a triangle is half a row");
        typename L::ints rows[L::lanes];
        for (int t = 0; t < L::lanes; ++t)
            rows[t] = t < m ? L::load_low_half(&list[t]) : L::iset1(0);
        L::transpose(rows);
        for (int w = 0; w < kTriangleWords; ++w)
            words[w] = rows[w];
    } else {
        constexpr int kRows = kTriangleWords / L::lanes;  // vectors a triangle
        static_assert(kRows * L::lanes == kTriangleWords, "whole vectors a triangle");
        typename L::ints rows[kRows][L::lanes];
        for (int t = 0; t < L::lanes; ++t)
            for (int h = 0; h < kRows; ++h)
                rows[h][t] = t < m ? L::load_aligned(reinterpret_cast<const int32_t*>(&list[t]) + h * L::lanes)
                                   : L::iset1(0);
        for (int h = 0; h < kRows; ++h) {
            L::transpose(rows[h]);
            for (int w = 0; w < L::lanes; ++w)
                words[h * L::lanes + w] = rows[h][w];
        }
    }
}

// The L::lanes x L::lanes words at rows turned around: row t's word k
// becomes row k's word t.
template <class L>
inline void transpose_block(int32_t* rows)
{
    typename L::ints r[L::lanes];
    for (int k = 0; k < L::lanes; ++k)
        r[k] = L::load_aligned(rows + k * L::lanes);
    L::transpose(r);
    for (int k = 0; k < L::lanes; ++k)
        L::store_aligned(rows + k * L::lanes, r[k]);
}

template <class L>
inline void exchange_if_below(typename L::ints& xa, typename L::ints& ya, typename L::ints& xb,
                              typename L::ints& yb)
{
    const auto below = L::greater(ya, yb);
    const auto x = L::select(below, xb, xa);
    const auto y = L::select(below, yb, ya);
    xb = L::select(below, xa, xb);
    yb = L::select(below, ya, yb);
    xa = x;
    ya = y;
}

// (xb - xa) / (yb - ya), or 0 where ya == yb (ya is never below yb); the
// differences are exact, as every corner lies inside the buffer.
template <class L>
inline typename L::floats slope(typename L::ints xa, typename L::ints ya, typename L::ints xb, typename L::ints yb)
{
    const auto q = L::divide(L::to_floats(L::sub(xb, xa)), L::to_floats(L::sub(yb, ya)));
    return L::keep(L::greater(yb, ya), q);
}

// 1 where v is odd, else 0.
template <class L>
inline typename L::ints odd(typename L::ints v)
{
    return L::bits_and(v, L::iset1(1));
}

// Lines from first to end - 1, every second one.
template <class L>
inline typename L::ints lines_between(typename L::ints first, typename L::ints end)
{
    return L::template shift_right<1>(L::add(L::sub(end, first), L::iset1(1)));
}

// The filler's colour packing and repeated colour word, lane by lane.
template <class L, typename Pixel>
inline typename L::ints colour_words(typename L::ints rgb)
{
    const auto byte = L::iset1(0xFF);
    const auto r = L::bits_and(rgb, byte);
    const auto g = L::bits_and(L::template shift_right_logical<8>(rgb), byte);
    const auto b = L::bits_and(L::template shift_right_logical<16>(rgb), byte);
    if constexpr (sizeof(Pixel) == 2) {
        const auto c = L::bits_or(L::bits_or(L::bits_and(L::template shift_left<8>(r), L::iset1(kRed565)),
                                             L::bits_and(L::template shift_left<3>(g), L::iset1(kGreen565))),
                                  L::template shift_right_logical<3>(b));
        return L::bits_or(c, L::template shift_left<16>(c));
    } else {
        return L::add(L::add(L::template shift_left<16>(r), L::template shift_left<8>(g)), b);
    }
}

// v times the pixels of a line, 5 * 64, in shifts.
template <class L>
inline typename L::ints times_line_pixels(typename L::ints v)
{
    static_assert(kBufferWidth == 5 << 6, "a line is five powers of two");
    return L::add(L::template shift_left<8>(v), L::template shift_left<6>(v));
}

// Records the spans of list[0..m-1], m at most L::lanes, all inside the
// buffer, as the walker draws them, after the total recorded before;
// returns the new total.
template <class L, typename Pixel>
__attribute__((always_inline)) inline int record_spans(const flat_triangle* list, int m, int total,
                                                       span_records& rec)
{
    constexpr int kSize = int(sizeof(Pixel));
    static_assert(kSize == 2 || kSize == 4, "16- or 32-bit pixels");
    typename L::ints words[kTriangleWords];
    load_triangles<L>(list, m, words);
    auto x1 = words[0], y1 = words[1], x2 = words[2], y2 = words[3], x3 = words[4], y3 = words[5];

    // The colour's bytes are the low three of its word: colour_words masks them.
    L::store_aligned(rec.lane_colour, colour_words<L, Pixel>(words[6]));

    exchange_if_below<L>(x1, y1, x2, y2);
    exchange_if_below<L>(x1, y1, x3, y3);
    exchange_if_below<L>(x2, y2, x3, y3);

    // The upper half's lines start at the first even line from y1, the lower
    // half's at the first from y2, right after the upper half's last.
    const auto odd1 = odd<L>(y1);
    const auto odd2 = odd<L>(y2);
    const auto first = L::add(y1, odd1);
    const auto upper = lines_between<L>(first, y2);
    const auto lines = L::add(upper, lines_between<L>(L::add(y2, odd2), y3));

    const auto pente1 = slope<L>(x1, y1, x3, y3);
    const auto pente2 = slope<L>(x1, y1, x2, y2);
    const auto pente3 = slope<L>(x2, y2, x3, y3);
    const auto step1 = L::add(pente1, pente1);
    const auto step_upper = L::add(pente2, pente2);
    const auto step_lower = L::add(pente3, pente3);
    // The walker's half steps on odd lines; a flat top takes none, and adding
    // +0.0 leaves a converted int as it is.
    const auto one = L::iset1(1);
    const auto upper_odd = L::both(L::greater(y2, y1), L::equal(odd1, one));
    const auto fx1 = L::to_floats(x1);
    auto xx1 = L::add(fx1, L::keep(upper_odd, pente1));
    const auto lower_xx2 = L::add(L::to_floats(x2), L::keep(L::equal(odd2, one), pente3));
    auto xx2 = L::select(L::equal(upper, L::iset1(0)), lower_xx2, L::add(fx1, L::keep(upper_odd, pente2)));

    alignas(64) int32_t count[L::lanes];
    L::store_aligned(count, lines);
    const int most = L::largest(lines);

    // Lanes past their last line go on with values that are never read.
    // Truncation keeps the order of its arguments, so the ends are ordered
    // as floats, one operation each.
    constexpr int kPixels = kWindowPixels<L, Pixel>;
    constexpr int kAlign = kAlignPixels<L, Pixel>;
    constexpr int kBytes = kWindowBytes<L, Pixel>;
    static_assert((kPixels & (kPixels - 1)) == 0 && kPixels * kPixels * kBytes <= int(kLongSpan),
                  "a mask's offset is below kLongSpan");
    static_assert(kBufferWidth >= kPixels && (kAlign & (kAlign - 1)) == 0, "a window fits a line");
    auto line_at = times_line_pixels<L>(first);
    auto upper_left = upper;  // the upper half's lines from line k on
    for (int k = 0; k < most; ++k) {
        const auto lo = L::truncate(L::min(xx1, xx2));
        const auto hi = L::truncate(L::max(xx1, xx2));
        // The window ends at the span's end or starts at the cache line's
        // start, whichever is later, but not after the span's start (a
        // longer span starts there) nor past the line's last window (which
        // a cache line's start can be after only if it is less than a window
        // from the next).
        const auto latest = L::imax(L::bits_and(lo, L::iset1(-kAlign)), L::sub(hi, L::iset1(kPixels - 1)));
        auto start = L::imin(lo, latest);
        if constexpr (kAlign < kPixels)
            start = L::imin(start, L::iset1(kBufferWidth - kPixels));
        const auto from = L::sub(lo, start);
        const auto to = L::sub(hi, start);
        // A longer span starts at its start, from 0: kLongSpan + to.
        const auto mask_at = L::template shift_left<kMaskShift<L, Pixel>>(
            L::add(L::template shift_left<kPixelsShift<L, Pixel>>(from), to));
        const auto code = L::select(L::greater(to, L::iset1(kPixels - 1)), L::add(to, L::iset1(int32_t{kLongSpan})),
                                    mask_at);
        L::store_aligned(rec.line_words + k * L::lanes, L::bits_or(L::template shift_left<16>(L::add(line_at, start)), code));
        line_at = L::add(line_at, L::iset1(2 * kBufferWidth));
        xx1 = L::add(xx1, step1);
        // The upper half's edge steps to its last line; on the line after,
        // the lower half's edge starts at its own first value.
        const auto step = L::select(L::greater(upper_left, L::iset1(0)), step_upper, step_lower);
        xx2 = L::select(L::equal(upper_left, L::iset1(1)), lower_xx2, L::add(xx2, step));
        upper_left = L::sub(upper_left, L::iset1(1));
    }

    // Each block of lines turned around, then each triangle's lines after
    // the last one's: whole rows, a row's lines past the triangle's last
    // overwritten by the next triangle's, or past the batch's last span.
    const int blocks = (most + L::lanes - 1) / L::lanes;
    for (int b = 0; b < blocks; ++b)
        transpose_block<L>(rec.line_words + b * L::lanes * L::lanes);
    for (int t = 0; t < m; ++t) {
        const auto colour = L::iset1(static_cast<int32_t>(rec.lane_colour[t]));
        for (int b = 0; b < blocks; ++b) {
            const int at = total + b * L::lanes;
            L::store(rec.span_word + at, L::load_aligned(rec.line_words + (b * L::lanes + t) * L::lanes));
            L::store(rec.span_colour + at, colour);
        }
        total += count[t];
    }
    return total;
}

// The recorded spans in drawing order: a span that fits its window is a
// blend of the window, a longer one whole vectors from the window's start,
// the last one ending at the span's end. L recorded them; D's vectors, at
// most a window wide, draw them.
template <class L, class D, typename Pixel>
inline void draw_spans(uint8_t* pixels, int total, const span_records& rec)
{
    constexpr int kSize = int(sizeof(Pixel));
    constexpr int kBytes = kWindowBytes<L, Pixel>;
    static_assert(kBytes % D::bytes == 0, "whole vectors a window");
    const uint8_t* const masks = &kSpanMasks<kSize, kBytes>.bytes[0][0][0];
    for (int n = 0; n < total; ++n) {
        const uint32_t word = rec.span_word[n];
        uint8_t* const window = pixels + (word >> 16) * kSize;
        const uint32_t code = word & 0xFFFF;
        const auto colour = D::iset1(static_cast<int32_t>(rec.span_colour[n]));
        if (code & kLongSpan) {
            uint8_t* const last = window + (code - kLongSpan + 1) * kSize - D::bytes;
            for (uint8_t* p = window; p < last; p += D::bytes)
                D::store(p, colour);
            D::store(last, colour);
            continue;
        }
        // The window's bytes take the colour where the mask's are 0xFF: a
        // select of whole lanes is one of bytes for such masks.
        for (int h = 0; h < kBytes; h += D::bytes)
            D::store(window + h, D::select(D::load_aligned(masks + code + h), colour, D::load(window + h)));
    }
}

// list[0..count), all inside the canvas c, L::lanes triangles at a time, the
// spans drawn with D's vectors once the records are full and at the end.
// Each width's file builds it for its instructions (trifill.h declares it).
template <class L, typename Pixel, class D>
void fill_inside(const canvas& c, const flat_triangle* list, int count, span_records& spans)
{
    uint8_t* const pixels = c.pixels;
    int total = 0;
    for (int n = 0; n < count; n += L::lanes) {
        if (total > records<L>::kSpanCapacity) {
            draw_spans<L, D, Pixel>(pixels, total, spans);
            total = 0;
        }
        const int m = count - n < L::lanes ? count - n : L::lanes;
        total = record_spans<L, Pixel>(list + n, m, total, spans);
    }
    draw_spans<L, D, Pixel>(pixels, total, spans);
}

}  // namespace span_batch
