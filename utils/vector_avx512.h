// The vector operations on 64 bytes with AVX-512 (see vector_ops.h), for
// code built for the AVX-512 path's instructions (cpu_path.h). Its masks are
// bit masks, one bit a lane, and it converts floats to 64-bit ints.
#pragma once

// GCC 12's AVX-512 header fills unused lanes from a deliberately
// uninitialised vector, which -W(maybe-)uninitialized reports at every use
// in the file that includes it.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "vector_ops.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512bw,avx512dq,avx512vl,bmi2")

// The lane by lane operations, built for this width.
struct avx512_lanewise {
    static constexpr int bytes = 64;
#include "vector_lanewise.inc"
};

struct avx512_ops : avx512_lanewise {
    using mask = __mmask16;

    RT_VECTOR_INLINE mask greater(ints a, ints b) { return _mm512_cmpgt_epi32_mask(__m512i(a), __m512i(b)); }
    RT_VECTOR_INLINE mask equal(ints a, ints b) { return _mm512_cmpeq_epi32_mask(__m512i(a), __m512i(b)); }
    RT_VECTOR_INLINE mask less(floats a, floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    RT_VECTOR_INLINE mask at_least(floats a, floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_GE_OQ); }
    RT_VECTOR_INLINE mask at_most(floats a, floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
    RT_VECTOR_INLINE mask equal(floats a, floats b) { return _mm512_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
    RT_VECTOR_INLINE mask either(mask a, mask b) { return a | b; }
    RT_VECTOR_INLINE mask both(mask a, mask b) { return a & b; }
    RT_VECTOR_INLINE ints keep(mask m, ints v) { return ints(_mm512_maskz_mov_epi32(m, __m512i(v))); }
    RT_VECTOR_INLINE floats keep(mask m, floats v) { return _mm512_maskz_mov_ps(m, v); }
    RT_VECTOR_INLINE ints select(mask m, ints yes, ints no)
    {
        return ints(_mm512_mask_mov_epi32(__m512i(no), m, __m512i(yes)));
    }
    RT_VECTOR_INLINE floats select(mask m, floats yes, floats no) { return _mm512_mask_mov_ps(no, m, yes); }

    RT_VECTOR_INLINE unsigned bits(mask m) { return m; }
    RT_VECTOR_INLINE unsigned bits(double_mask m)
    {
        return _mm512_movepi64_mask(__m512i(m.low)) | unsigned(_mm512_movepi64_mask(__m512i(m.high))) << 8;
    }
    // Each float exactly as a double, the low lanes in low.
    RT_VECTOR_INLINE doubles to_doubles(floats v)
    {
        return {_mm512_cvtps_pd(_mm512_castps512_ps256(v)), _mm512_cvtps_pd(_mm512_extractf32x8_ps(v, 1))};
    }
    RT_VECTOR_INLINE doubles sqrt(doubles d) { return {_mm512_sqrt_pd(d.low), _mm512_sqrt_pd(d.high)}; }
    // The 64-bit truncation's low halves, eight lanes at a time. NaN and
    // values beyond the 64-bit range give INT64_MIN, whose low half is 0.
    RT_VECTOR_INLINE ints truncate_low32(floats p)
    {
        const __m256i low = _mm512_cvtepi64_epi32(_mm512_cvttps_epi64(_mm512_castps512_ps256(p)));
        const __m256i high = _mm512_cvtepi64_epi32(_mm512_cvttps_epi64(_mm512_extractf32x8_ps(p, 1)));
        return ints(_mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1));
    }

    // Rows into columns: lane k of the new r[v] is lane v of the old r[k].
    // First each group of four rows turns its 4 x 4 squares, one to a
    // 128-bit block; then the blocks move across the rows in two steps.
    RT_VECTOR_INLINE void transpose(ints (&r)[16])
    {
        __m512i square[16];  // square[4g + v], block b: lane 4b + v of rows 4g to 4g + 3
        for (int g = 0; g < 16; g += 4) {
            const __m512i low01 = _mm512_unpacklo_epi32(__m512i(r[g]), __m512i(r[g + 1]));
            const __m512i high01 = _mm512_unpackhi_epi32(__m512i(r[g]), __m512i(r[g + 1]));
            const __m512i low23 = _mm512_unpacklo_epi32(__m512i(r[g + 2]), __m512i(r[g + 3]));
            const __m512i high23 = _mm512_unpackhi_epi32(__m512i(r[g + 2]), __m512i(r[g + 3]));
            square[g] = _mm512_unpacklo_epi64(low01, low23);
            square[g + 1] = _mm512_unpackhi_epi64(low01, low23);
            square[g + 2] = _mm512_unpacklo_epi64(high01, high23);
            square[g + 3] = _mm512_unpackhi_epi64(high01, high23);
        }
        for (int v = 0; v < 4; ++v) {
            // Blocks 0, 1 of groups 0 and 1 (and of 2 and 3), then blocks 2, 3.
            const __m512i first01 = _mm512_shuffle_i32x4(square[v], square[4 + v], 0x44);
            const __m512i last01 = _mm512_shuffle_i32x4(square[v], square[4 + v], 0xEE);
            const __m512i first23 = _mm512_shuffle_i32x4(square[8 + v], square[12 + v], 0x44);
            const __m512i last23 = _mm512_shuffle_i32x4(square[8 + v], square[12 + v], 0xEE);
            r[v] = ints(_mm512_shuffle_i32x4(first01, first23, 0x88));
            r[4 + v] = ints(_mm512_shuffle_i32x4(first01, first23, 0xDD));
            r[8 + v] = ints(_mm512_shuffle_i32x4(last01, last23, 0x88));
            r[12 + v] = ints(_mm512_shuffle_i32x4(last01, last23, 0xDD));
        }
    }
};

#pragma GCC pop_options
