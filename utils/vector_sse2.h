// The vector operations on 16 bytes (see vector_ops.h): SSE2, which every
// x86-64 has, and WebAssembly's SIMD, which takes SSE2's intrinsics (built
// with -msse2) and has a few operations of its own that SSE2 lacks.
#pragma once

#include "vector_ops.h"

#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// The lane by lane operations, built for this width.
struct sse2_lanewise {
    static constexpr int bytes = 16;
#include "vector_lanewise.inc"
};

struct sse2_ops : sse2_lanewise {
#if defined(__wasm_simd128__)
    // SSE2's minimum and maximum are WebAssembly's pseudo-minimum and
    // pseudo-maximum with the arguments swapped, one instruction each,
    // where the library's SSE2 forms compare and select.
    RT_VECTOR_INLINE floats min(floats a, floats b) { return wasm_f32x4_pmin(b, a); }
    RT_VECTOR_INLINE floats max(floats a, floats b) { return wasm_f32x4_pmax(b, a); }
    // WebAssembly has the select that SSE2 lacks.
    RT_VECTOR_INLINE ints select(mask m, ints yes, ints no) { return ints(wasm_v128_bitselect(v128_t(yes), v128_t(no), v128_t(m))); }
    RT_VECTOR_INLINE floats select(mask m, floats yes, floats no)
    {
        return floats(wasm_v128_bitselect(v128_t(yes), v128_t(no), v128_t(m)));
    }
#endif

    // In the float domain, where the value is used (an int AND costs a
    // bypass between the two on some CPUs).
    using sse2_lanewise::keep;
    RT_VECTOR_INLINE floats keep(mask m, floats v) { return _mm_and_ps(__m128(m), v); }
    // Lane k's mask as bit k.
    RT_VECTOR_INLINE unsigned bits(mask m) { return unsigned(_mm_movemask_ps(__m128(m))); }
    RT_VECTOR_INLINE unsigned bits(double_mask m)
    {
        return unsigned(_mm_movemask_pd(__m128d(m.low)) | _mm_movemask_pd(__m128d(m.high)) << 2);
    }
    // Each float exactly as a double, the low lanes in low.
    RT_VECTOR_INLINE doubles to_doubles(floats v) { return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}; }
    RT_VECTOR_INLINE doubles sqrt(doubles d) { return {_mm_sqrt_pd(d.low), _mm_sqrt_pd(d.high)}; }
    RT_VECTOR_INLINE ints truncate_low32(floats p) { return truncate_low32_by_halves(p); }

    // The lanes of a and b taken in turn, lanes 0 and 1 of each, then 2 and
    // 3; zip_order puts the lanes where these take them in order (here they
    // are already).
    RT_VECTOR_INLINE ints zip32_low(ints a, ints b) { return __builtin_shufflevector(a, b, 0, 4, 1, 5); }
    RT_VECTOR_INLINE ints zip32_high(ints a, ints b) { return __builtin_shufflevector(a, b, 2, 6, 3, 7); }
    RT_VECTOR_INLINE ints zip_order(ints v) { return v; }

    // Rows into columns: lane k of the new r[v] is lane v of the old r[k].
    template <class V>
    RT_VECTOR_INLINE void transpose(V (&r)[4])
    {
        const V p0 = __builtin_shufflevector(r[0], r[1], 0, 4, 1, 5);  // lanes 0, 1 of rows 0, 1
        const V p1 = __builtin_shufflevector(r[0], r[1], 2, 6, 3, 7);  // lanes 2, 3
        const V p2 = __builtin_shufflevector(r[2], r[3], 0, 4, 1, 5);
        const V p3 = __builtin_shufflevector(r[2], r[3], 2, 6, 3, 7);
        r[0] = __builtin_shufflevector(p0, p2, 0, 1, 4, 5);
        r[1] = __builtin_shufflevector(p0, p2, 2, 3, 6, 7);
        r[2] = __builtin_shufflevector(p1, p3, 0, 1, 4, 5);
        r[3] = __builtin_shufflevector(p1, p3, 2, 3, 6, 7);
    }
};
