// The filler's passes over triangles inside the buffer with SSE2, four
// triangles at a time (see span_batch.h): every x86-64 has it, and
// WebAssembly runs it on its own SIMD.
#if defined(__SSE2__)  // Built where SSE2 is (x86-64, or WebAssembly with its SIMD).
#include "span_batch.h"

#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstdint>
#include <cstring>

namespace {
struct sse2_lanes {
    using ints = __m128i;
    using floats = __m128;
    static constexpr int lanes = 4;
    static constexpr int vector_bytes = 16;
    // Two vectors at either depth: 16 or 8 pixels. At 32 bits a fifth of the
    // spans are longer, but four blends a span cost more than their branch.
    static constexpr int window_bytes(int) { return 32; }

    static ints iset1(int32_t v) { return _mm_set1_epi32(v); }
    static ints add(ints a, ints b) { return _mm_add_epi32(a, b); }
    static ints sub(ints a, ints b) { return _mm_sub_epi32(a, b); }
    static floats add(floats a, floats b) { return _mm_add_ps(a, b); }
    static floats divide(floats a, floats b) { return _mm_div_ps(a, b); }
    static floats fset1(float v) { return _mm_set1_ps(v); }
#if defined(__wasm_simd128__)
    // SSE2's minimum and maximum (a < b ? a : b, a > b ? a : b) are
    // WebAssembly's pseudo-minimum and pseudo-maximum with the arguments
    // swapped, one instruction each; the library's SSE2 forms compare and
    // select.
    static floats min(floats a, floats b) { return wasm_f32x4_pmin(b, a); }
    static floats max(floats a, floats b) { return wasm_f32x4_pmax(b, a); }
#else
    static floats min(floats a, floats b) { return _mm_min_ps(a, b); }
    static floats max(floats a, floats b) { return _mm_max_ps(a, b); }
#endif
    static ints greater(ints a, ints b) { return _mm_cmpgt_epi32(a, b); }
#if defined(__wasm_simd128__)
    static ints imin(ints a, ints b) { return wasm_i32x4_min(a, b); }
    static ints imax(ints a, ints b) { return wasm_i32x4_max(a, b); }
#else
    // SSE2 has no 32-bit minimum or maximum.
    static ints imin(ints a, ints b) { return select(greater(a, b), b, a); }
    static ints imax(ints a, ints b) { return select(greater(a, b), a, b); }
#endif
    static int32_t largest(ints v)
    {
        const ints pair = imax(v, _mm_shuffle_epi32(v, 0x4E));
        return _mm_cvtsi128_si32(imax(pair, _mm_shuffle_epi32(pair, 0xB1)));
    }
    static ints equal(ints a, ints b) { return _mm_cmpeq_epi32(a, b); }
#if defined(__wasm_simd128__)
    // WebAssembly has the select that SSE2 lacks.
    static ints select(ints m, ints yes, ints no) { return wasm_v128_bitselect(yes, no, m); }
    static floats select(ints m, floats yes, floats no) { return wasm_v128_bitselect(yes, no, m); }
#else
    static ints select(ints m, ints yes, ints no) { return _mm_or_si128(_mm_and_si128(m, yes), _mm_andnot_si128(m, no)); }
    static floats select(ints m, floats yes, floats no)
    {
        const __m128 f = _mm_castsi128_ps(m);
        return _mm_or_ps(_mm_and_ps(f, yes), _mm_andnot_ps(f, no));
    }
#endif
    static floats keep(ints m, floats v) { return _mm_and_ps(_mm_castsi128_ps(m), v); }
    static ints bits_and(ints a, ints b) { return _mm_and_si128(a, b); }
    static ints bits_or(ints a, ints b) { return _mm_or_si128(a, b); }
    static ints bits_andnot(ints a, ints b) { return _mm_andnot_si128(a, b); }
    template <int n>
    static ints shift_left(ints v) { return _mm_slli_epi32(v, n); }
    template <int n>
    static ints shift_right(ints v) { return _mm_srai_epi32(v, n); }
    template <int n>
    static ints shift_right_logical(ints v) { return _mm_srli_epi32(v, n); }
    static floats to_floats(ints v) { return _mm_cvtepi32_ps(v); }
#if defined(__wasm_simd128__)
    // WebAssembly's own conversion: the SSE2 one is emulated lane by lane
    // there, through the library. The two differ only outside the int range,
    // and the edges of triangles inside the buffer are far inside it.
    static ints truncate(floats v) { return wasm_i32x4_trunc_sat_f32x4(v); }
#else
    static ints truncate(floats v) { return _mm_cvttps_epi32(v); }
#endif
    static void store(int32_t* p, ints v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
    static ints load(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void store_unaligned(uint32_t* p, ints v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static ints spread_colour(const uint32_t* c) { return _mm_set1_epi32(static_cast<int32_t>(*c)); }
    static void store_unaligned(uint8_t* p, ints v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    // Words 0-3 and 4-7 of four triangles turned into columns; words 4-6 are
    // read as 8 and 4 bytes (no byte past the list), absent triangles are
    // zeros.
    static void load_triangles(const flat_triangle* list, int m, ints& x1, ints& y1, ints& x2, ints& y2, ints& x3,
                               ints& y3, ints& rgb)
    {
        __m128i a[4], b[4];
        for (int t = 0; t < 4; ++t) {
            if (t < m) {
                a[t] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&list[t].x1));
                int32_t last = 0;  // the colour's three bytes
                std::memcpy(&last, &list[t].r, 3);
                b[t] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&list[t].x3)),
                                          _mm_cvtsi32_si128(last));
            } else {
                a[t] = b[t] = _mm_setzero_si128();
            }
        }
        transpose(a, x1, y1, x2, y2);
        ints zero;
        transpose(b, x3, y3, rgb, zero);
    }

    static void transpose(const __m128i r[4], ints& w0, ints& w1, ints& w2, ints& w3)
    {
        const __m128i p0 = _mm_unpacklo_epi32(r[0], r[1]);  // words 0, 1 of rows 0, 1
        const __m128i p1 = _mm_unpackhi_epi32(r[0], r[1]);  // words 2, 3
        const __m128i p2 = _mm_unpacklo_epi32(r[2], r[3]);
        const __m128i p3 = _mm_unpackhi_epi32(r[2], r[3]);
        w0 = _mm_unpacklo_epi64(p0, p2);
        w1 = _mm_unpackhi_epi64(p0, p2);
        w2 = _mm_unpacklo_epi64(p1, p3);
        w3 = _mm_unpackhi_epi64(p1, p3);
    }

    // The 4 x 4 words at rows turned around: row t's word k becomes row k's
    // word t.
    static void transpose_block(int32_t* rows)
    {
        __m128i r[4];
        for (int k = 0; k < 4; ++k)
            r[k] = load(rows + 4 * k);
        transpose(r, r[0], r[1], r[2], r[3]);
        for (int k = 0; k < 4; ++k)
            store(rows + 4 * k, r[k]);
    }

    // The 16 bytes at window take the colour where the mask is 0xFF.
    static void blend(uint8_t* window, const uint8_t* mask_at, ints colour)
    {
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(mask_at));
        auto* const at = reinterpret_cast<__m128i*>(window);
        _mm_storeu_si128(at, select(mask, colour, _mm_loadu_si128(at)));
    }
};
}  // namespace

template <typename Pixel>
void fill_inside_sse2(const canvas& c, const flat_triangle* list, int count)
{
    span_batch::fill_inside<sse2_lanes, Pixel>(c.pixels, list, count);
}
template void fill_inside_sse2<uint16_t>(const canvas&, const flat_triangle*, int);
template void fill_inside_sse2<uint32_t>(const canvas&, const flat_triangle*, int);
#endif  // __SSE2__
