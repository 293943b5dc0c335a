// How the walker stores a span on the vector paths, written once on the
// shared vector operations (vector_ops.h) for every width: a span that fits
// a vector is one blend of a window of the line, a longer one whole vectors.
// Included by each width's walker file under its instructions.
#pragma once

#include "span_batch.h"
#include "trifill_walk.h"
#include "vector_sse2.h"

#include <cstddef>
#include <cstdint>

namespace trifill_walk {
namespace {
// V is a width's set of operations.
template <class V>
struct vector_run {
    static constexpr int kWindowBytes = V::bytes;

    template <typename Pixel>
    __attribute__((always_inline)) static void fill(Pixel* first, int count, Pixel c)
    {
        auto* p = reinterpret_cast<uint8_t*>(first);
        const size_t bytes = size_t(count) * sizeof(Pixel);
        if (bytes < 16) {
            fill_short(p, bytes, uint64_t{colour_word(c)} * 0x0000000100000001u);
            return;
        }
        const typename V::ints v = V::iset1(static_cast<int32_t>(colour_word(c)));
        if constexpr (V::bytes > 16) {
            // Up to a vector: two 16-byte stores that may overlap.
            if (bytes <= size_t{V::bytes}) {
                const sse2_ops::ints h = sse2_ops::iset1(static_cast<int32_t>(colour_word(c)));
                sse2_ops::store(p, h);
                sse2_ops::store(p + bytes - 16, h);
                return;
            }
        }
        uint8_t* const last = p + bytes - V::bytes;
        for (; p < last; p += V::bytes)
            V::store(p, v);
        V::store(last, v);
    }

    // Bytes from to to - 1 of the window take the colour word's bytes.
    __attribute__((always_inline)) static void blend_window(uint8_t* window, int from, int to, uint32_t colour)
    {
        const typename V::mask mask =
            V::bits_and(V::load(kWindowMask + kMaskFrom - from), V::load(kWindowMask + kMaskTo - to));
        V::store(window, V::select(mask, V::iset1(static_cast<int32_t>(colour)), V::load(window)));
    }
};
}  // namespace
}  // namespace trifill_walk
