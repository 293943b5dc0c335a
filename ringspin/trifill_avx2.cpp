// The filler's passes over triangles inside the buffer with AVX2, eight
// triangles at a time (see span_batch.h), for CPUs that have it (chosen at
// run time).
#if defined(__x86_64__)  // Built for x86-64 only.
#include "transpose_avx2.h"
#include "trifill.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "span_batch.h"

namespace {
static_assert(sizeof(flat_triangle) == 8 * sizeof(int32_t) && offsetof(flat_triangle, r) == 6 * sizeof(int32_t),
              "a triangle is eight words, the colour's bytes in the seventh");

struct avx2_lanes {
    using ints = __m256i;
    using floats = __m256;
    static constexpr int lanes = 8;
    static constexpr int vector_bytes = 32;
    // 16 pixels at 16 bits, where longer spans are rare (2 in 100); at 32
    // bits, where one in five spans is longer than 8 pixels, 16 as well.
    static constexpr int window_bytes(int pixel_bytes) { return pixel_bytes == 2 ? 32 : 64; }

    static ints iset1(int32_t v) { return _mm256_set1_epi32(v); }
    static ints imin(ints a, ints b) { return _mm256_min_epi32(a, b); }
    static ints imax(ints a, ints b) { return _mm256_max_epi32(a, b); }
    static int32_t largest(ints v)
    {
        const __m128i half = _mm_max_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
        const __m128i pair = _mm_max_epi32(half, _mm_shuffle_epi32(half, 0x4E));
        return _mm_cvtsi128_si32(_mm_max_epi32(pair, _mm_shuffle_epi32(pair, 0xB1)));
    }
    static ints add(ints a, ints b) { return _mm256_add_epi32(a, b); }
    static ints sub(ints a, ints b) { return _mm256_sub_epi32(a, b); }
    static floats add(floats a, floats b) { return _mm256_add_ps(a, b); }
    static floats divide(floats a, floats b) { return _mm256_div_ps(a, b); }
    static floats fset1(float v) { return _mm256_set1_ps(v); }
    static floats min(floats a, floats b) { return _mm256_min_ps(a, b); }
    static floats max(floats a, floats b) { return _mm256_max_ps(a, b); }
    static ints greater(ints a, ints b) { return _mm256_cmpgt_epi32(a, b); }
    static ints equal(ints a, ints b) { return _mm256_cmpeq_epi32(a, b); }
    static ints select(ints m, ints yes, ints no) { return _mm256_blendv_epi8(no, yes, m); }
    static floats select(ints m, floats yes, floats no) { return _mm256_blendv_ps(no, yes, _mm256_castsi256_ps(m)); }
    static floats keep(ints m, floats v) { return _mm256_and_ps(_mm256_castsi256_ps(m), v); }
    static ints bits_and(ints a, ints b) { return _mm256_and_si256(a, b); }
    static ints bits_or(ints a, ints b) { return _mm256_or_si256(a, b); }
    static ints bits_andnot(ints a, ints b) { return _mm256_andnot_si256(a, b); }
    template <int n>
    static ints shift_left(ints v) { return _mm256_slli_epi32(v, n); }
    template <int n>
    static ints shift_right(ints v) { return _mm256_srai_epi32(v, n); }
    template <int n>
    static ints shift_right_logical(ints v) { return _mm256_srli_epi32(v, n); }
    static floats to_floats(ints v) { return _mm256_cvtepi32_ps(v); }
    static ints truncate(floats v) { return _mm256_cvttps_epi32(v); }
    static void store(int32_t* p, ints v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static ints load(const int32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
    static void store_unaligned(uint32_t* p, ints v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static ints spread_colour(const uint32_t* c) { return _mm256_set1_epi32(static_cast<int32_t>(*c)); }
    static void store_unaligned(uint8_t* p, ints v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

    // Each triangle read as a row of eight words (the last is padding),
    // absent ones as zeros, and the rows turned into columns.
    static void load_triangles(const flat_triangle* list, int m, ints& x1, ints& y1, ints& x2, ints& y2, ints& x3,
                               ints& y3, ints& rgb)
    {
        __m256i v[8];
        for (int t = 0; t < 8; ++t)
            v[t] = t < m ? _mm256_load_si256(reinterpret_cast<const __m256i*>(&list[t])) : _mm256_setzero_si256();
        transpose_8x8(v);
        x1 = v[0];
        y1 = v[1];
        x2 = v[2];
        y2 = v[3];
        x3 = v[4];
        y3 = v[5];
        rgb = v[6];
    }

    // The 8 x 8 words at rows turned around: row t's word k becomes row k's
    // word t.
    static void transpose_block(int32_t* rows)
    {
        __m256i r[8];
        for (int k = 0; k < 8; ++k)
            r[k] = load(rows + 8 * k);
        transpose_8x8(r);
        for (int k = 0; k < 8; ++k)
            store(rows + 8 * k, r[k]);
    }

    // The 32 bytes at window take the colour where the mask is 0xFF.
    static void blend(uint8_t* window, const uint8_t* mask_at, ints colour)
    {
        const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask_at));
        auto* const at = reinterpret_cast<__m256i*>(window);
        _mm256_storeu_si256(at, _mm256_blendv_epi8(_mm256_loadu_si256(at), colour, mask));
    }
};
}  // namespace

template <typename Pixel>
void fill_inside_avx2(const canvas& c, const flat_triangle* list, int count)
{
    span_batch::fill_inside<avx2_lanes, Pixel>(c.pixels, list, count);
}
template void fill_inside_avx2<uint16_t>(const canvas&, const flat_triangle*, int);
template void fill_inside_avx2<uint32_t>(const canvas&, const flat_triangle*, int);

#pragma GCC pop_options
#endif  // __x86_64__
