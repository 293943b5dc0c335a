// Flat triangle filler: paints the even lines of one triangle in one colour
// into a canvas of lines of exactly 320 pixels of 16 or 32 bits.
#pragma once

#include "canvas.h"
#include "saturate.h"

#include <cstdint>

using trifill_fn = void (*)(int x1, int y1, int x2, int y2, int x3, int y3,
                            uint8_t r, uint8_t g, uint8_t b);

// The filler's entry points: each paints into buffer, at its depth, on the
// current CPU path.
void trifill16(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b);
void trifill32(int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r, uint8_t g, uint8_t b);

extern trifill_fn trifill;  // the filler for the surface's depth, set by the driver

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

// The inside passes' records of a list's spans (span_batch.h), with room
// for the widest vectors: the fill stage's working arrays, which its caller
// holds and hands it.
struct span_records {
    static constexpr int kMostLanes = 16;
    static constexpr int kLineRows = (kBufferHeight / 2 + kMostLanes - 1) / kMostLanes * kMostLanes;
    static constexpr int kSpanCapacity = 4096;  // a frame's spans, for the rings
    static constexpr int kBatchMost = kMostLanes * kLineRows;  // the most a batch writes
    // In this order: where the arrays lie from each other decides which of
    // the second pass's loads wait on the first pass's stores to addresses
    // 4 KiB apart (another order cost 10 % of the 16-bit AVX2 frame).
    alignas(64) uint32_t span_colour[kSpanCapacity + kBatchMost];
    alignas(64) uint32_t span_word[kSpanCapacity + kBatchMost];
    alignas(64) uint32_t lane_colour[kMostLanes];  // each lane's colour word
    alignas(64) int32_t line_words[kLineRows * kMostLanes];
};

// Triangles list[0..count) filled onto c in order, as that many calls of the
// filler would: a triangle at a time, clipped to the canvas; or, for
// triangles whose corners all pass box_inside_buffer, with spans recorded
// in spans first.
using walk_fn = void (*)(const canvas& c, const flat_triangle* list, int count);
using inside_fn = void (*)(const canvas& c, const flat_triangle* list, int count, span_records& spans);

// A CPU path's filling, at 16 and 32 bits ([0] and [1]; see depth_slot).
struct fill_kernels {
    walk_fn walk[2];
    inside_fn inside[2];
};
constexpr int depth_slot(const canvas& c)
{
    return c.bytes_per_pixel == 4 ? 1 : 0;
}

// Whether a triangle with corners in columns x0 to x1 and lines y0 to y1
// needs no clipping: inside the canvas with a column and a line to spare.
bool box_inside_buffer(int x0, int x1, int y0, int y1);

// A list of any triangles: the runs of them inside the canvas through the
// path's inside passes, the others clipped one by one.
void fill_triangles(const fill_kernels& k, const canvas& c, const flat_triangle* list, int count,
                    span_records& spans);

// Each path's walkers and inside passes, for Pixel uint16_t or uint32_t.
template <typename Pixel> void walk_plain(const canvas& c, const flat_triangle* list, int count);
template <typename Pixel> void walk_sse2(const canvas& c, const flat_triangle* list, int count);
template <typename Pixel> void walk_avx2(const canvas& c, const flat_triangle* list, int count);
template <typename Pixel> void walk_avx512(const canvas& c, const flat_triangle* list, int count);
// The plain path's inside pass: its walker, which needs no records.
template <typename Pixel> void walk_plain_inside(const canvas& c, const flat_triangle* list, int count, span_records&);
// The inside passes of span_batch.h, L sse2_ops, avx2_ops or avx512_ops;
// D the vectors that draw the spans (L's own but on AVX-512).
struct sse2_ops;
struct avx2_ops;
struct avx512_ops;
namespace span_batch {
template <class L, typename Pixel, class D = L>
void fill_inside(const canvas& c, const flat_triangle* list, int count, span_records& spans);
}  // namespace span_batch
