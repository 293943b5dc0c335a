// The vector operations on 32 bytes with AVX2 (see vector_ops.h). Callable
// from code built for AVX2, by a function's target or a file's. Its
// shuffles work within each 16-byte half, as its instructions do.
#pragma once

#include "transpose_avx2.h"
#include "vector_ops.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")

// The lane by lane operations, built for this width.
struct avx2_lanewise {
    static constexpr int bytes = 32;
#include "vector_lanewise.inc"
};

struct avx2_ops : avx2_lanewise {
    // A blend: a mask's every bit is its lane's top bit.
    RT_VECTOR_INLINE ints select(mask m, ints yes, ints no)
    {
        return ints(_mm256_blendv_epi8(__m256i(no), __m256i(yes), __m256i(m)));
    }
    RT_VECTOR_INLINE floats select(mask m, floats yes, floats no) { return _mm256_blendv_ps(no, yes, __m256(m)); }

    // In the float domain, where the value is used (an int AND costs a
    // bypass between the two on some CPUs).
    using avx2_lanewise::keep;
    RT_VECTOR_INLINE floats keep(mask m, floats v) { return _mm256_and_ps(__m256(m), v); }
    RT_VECTOR_INLINE unsigned bits(mask m) { return unsigned(_mm256_movemask_ps(__m256(m))); }
    RT_VECTOR_INLINE unsigned bits(double_mask m)
    {
        return unsigned(_mm256_movemask_pd(__m256d(m.low)) | _mm256_movemask_pd(__m256d(m.high)) << 4);
    }
    // Each float exactly as a double, the low lanes in low.
    RT_VECTOR_INLINE doubles to_doubles(floats v)
    {
        return {_mm256_cvtps_pd(_mm256_castps256_ps128(v)), _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1))};
    }
    RT_VECTOR_INLINE doubles sqrt(doubles d) { return {_mm256_sqrt_pd(d.low), _mm256_sqrt_pd(d.high)}; }
    RT_VECTOR_INLINE ints truncate_low32(floats p) { return truncate_low32_by_halves(p); }

    // zip32_low and zip32_high take the lanes of a and b in turn within each
    // half: 0, 1 and 4, 5, then 2, 3 and 6, 7. zip_order puts lanes 0 to 7
    // as 0, 1, 4, 5, 2, 3, 6, 7, so that the two, one stored after the
    // other, give the lanes in order (the zips across halves cost more).
    RT_VECTOR_INLINE ints zip32_low(ints a, ints b) { return ints(_mm256_unpacklo_epi32(__m256i(a), __m256i(b))); }
    RT_VECTOR_INLINE ints zip32_high(ints a, ints b) { return ints(_mm256_unpackhi_epi32(__m256i(a), __m256i(b))); }
    RT_VECTOR_INLINE ints zip_order(ints v)
    {
        return ints(_mm256_permutevar8x32_epi32(__m256i(v), _mm256_set_epi32(7, 6, 3, 2, 5, 4, 1, 0)));
    }

    // Rows into columns: lane k of the new r[v] is lane v of the old r[k].
    RT_VECTOR_INLINE void transpose(ints (&r)[8])
    {
        transpose_8x8(reinterpret_cast<__m256i*>(r));  // __m256i may alias any vector
    }
};

#pragma GCC pop_options
