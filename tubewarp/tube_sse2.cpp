// The ray casting and the texturing with SSE2, which every x86-64 has. Rays
// go four at a time, their double parts in two pairs of lanes with the
// guarded polynomial arc tangent. Blocks go four side by side in the lanes,
// their fixed-point conversions, seam tests and steps computed together; the
// texel reads stay scalar, as SSE2 has no gather.
#if defined(__SSE2__)  // Built where SSE2 is (x86-64, or WebAssembly with its SIMD).
#include "node_alpha.h"
#include "tube_kernels.h"
#include "tube_lanes.h"

#include <emmintrin.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstdint>

namespace tube::detail {
namespace {
constexpr int kLanes = 4;
constexpr int kNodes = kGrid * kGrid;
constexpr int kNodesPadded = (kNodes + kLanes - 1) / kLanes * kLanes;
constexpr int kRayGroups = kNodesPadded / kLanes;

// ---- ray casting ----

// The bounds of the node angle for two rays, and which of them the
// polynomial settles: both coordinates finite and nonzero, and both ends of
// the margin rounding to the same float (then so does the exact value).
inline __m128 alpha_pair(__m128d yd, __m128d xd, __m128d dalpha, int& sure)
{
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d ay = _mm_andnot_pd(sign, yd);
    const __m128d ax = _mm_andnot_pd(sign, xd);
    const __m128d zero = _mm_setzero_pd();
    const __m128d inf = _mm_set1_pd(HUGE_VAL);
    const __m128d plain = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(ay, zero), _mm_cmplt_pd(ay, inf)),
                                     _mm_and_pd(_mm_cmpgt_pd(ax, zero), _mm_cmplt_pd(ax, inf)));
    __m128d lo, hi;
    alpha_bounds(atan2_poly(yd, xd), dalpha, lo, hi);
    const __m128 flo = _mm_cvtpd_ps(lo);
    const __m128 fhi = _mm_cvtpd_ps(hi);
    sure = _mm_movemask_pd(plain) & _mm_movemask_ps(_mm_cmpeq_ps(flo, fhi)) & 0x3;
    return flo;
}

// The texturing's operations on four blocks (see tube_lanes.h).
struct sse2_lanes {
    using floats = __m128;
    using ints = __m128i;
    using mask = __m128;
    static floats load(const float* p) { return _mm_loadu_ps(p); }
    static floats fset1(float v) { return _mm_set1_ps(v); }
    static ints iset1(int32_t v) { return _mm_set1_epi32(v); }
    static floats mul(floats a, floats b) { return _mm_mul_ps(a, b); }
    static floats sub(floats a, floats b) { return _mm_sub_ps(a, b); }
    static ints sub(ints a, ints b) { return _mm_sub_epi32(a, b); }
    static ints add(ints a, ints b) { return _mm_add_epi32(a, b); }
    static floats abs(floats v) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), v); }
#if defined(__wasm_simd128__)
    // WebAssembly's own conversion: the SSE2 one is emulated lane by lane
    // there, through the library. The two differ only outside the int range
    // (saturated, against INT_MIN), where to_fixed_split masks the result.
    static ints truncate(floats v) { return wasm_i32x4_trunc_sat_f32x4(v); }
#else
    static ints truncate(floats v) { return _mm_cvttps_epi32(v); }
#endif
    static floats to_floats(ints v) { return _mm_cvtepi32_ps(v); }
    template <int n>
    static ints shift_left(ints v) { return _mm_slli_epi32(v, n); }
    template <int n>
    static ints shift_right(ints v) { return _mm_srai_epi32(v, n); }
    template <int n>
    static ints shift_right_unsigned(ints v) { return _mm_srli_epi32(v, n); }
    static ints bits_and(ints a, ints b) { return _mm_and_si128(a, b); }
    static ints bits_or(ints a, ints b) { return _mm_or_si128(a, b); }
    static mask below(floats v, float limit) { return _mm_cmplt_ps(v, _mm_set1_ps(limit)); }
    static mask at_least(floats v, float limit) { return _mm_cmpge_ps(v, _mm_set1_ps(limit)); }
    static mask at_most(floats v, float limit) { return _mm_cmple_ps(v, _mm_set1_ps(limit)); }
    static mask either(mask a, mask b) { return _mm_or_ps(a, b); }
    static ints keep_where(mask m, ints v) { return _mm_and_si128(_mm_castps_si128(m), v); }
#if defined(__wasm_simd128__)
    // WebAssembly has the select that SSE2 lacks.
    static floats select(mask m, floats yes, floats no) { return wasm_v128_bitselect(yes, no, m); }
    static ints select(mask m, ints yes, ints no) { return wasm_v128_bitselect(yes, no, m); }
#else
    static floats select(mask m, floats yes, floats no)
    {
        return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no));
    }
    static ints select(mask m, ints yes, ints no)
    {
        return bits_or(_mm_and_si128(_mm_castps_si128(m), yes), _mm_andnot_si128(_mm_castps_si128(m), no));
    }
#endif
    static ints to_fixed(floats v) { return to_fixed_split<sse2_lanes>(v); }
    static constexpr int lanes = 4;
    static ints spread(ints v) { return v; }  // blocks in order
    static ints zip32_low(ints a, ints b) { return _mm_unpacklo_epi32(a, b); }
    static ints zip32_high(ints a, ints b) { return _mm_unpackhi_epi32(a, b); }
    static void store(uint64_t* out, ints v) { _mm_store_si128(reinterpret_cast<__m128i*>(out), v); }
};
}  // namespace

void do_precalc_sse2(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                     float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const ray_start rays = start_rays(Xd, cx, cy, cz, vx1, vy1, vz1);
    const float prec3 = rays.prec3;

    alignas(16) float xs[kNodesPadded], ys[kNodesPadded], zs[kNodesPadded];
    node_directions(rays, vx2, vy2, vz2, kNodesPadded, xs, ys, zs);

    // Two passes over the nodes: the hit points and depths, then the
    // angles. Each is short enough for the CPU to overlap many rays, which
    // one long chain of dependent operations per ray would not.
    float* const alpha_out = &alpha[0][0];
    float* const zede_out = &zede[0][0];
    float* const hit_xs = xs;  // each pass reads a node before it writes it
    float* const hit_ys = ys;
    int axis_ok[kRayGroups];
    const __m128 vXd = _mm_set1_ps(Xd);
    const __m128 vZ = _mm_set1_ps(Z);
    const __m128 vprec3 = _mm_set1_ps(prec3);
    const __m128d min_prec1 = _mm_set1_pd(kMinPrec1);
    const __m128d sign = _mm_set1_pd(-0.0);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kLanes * g;
        const __m128 x = _mm_load_ps(xs + n0);
        const __m128 y = _mm_load_ps(ys + n0);
        const __m128 z = _mm_load_ps(zs + n0);
        const __m128 prec2 = _mm_mul_ps(x, vXd);
        const __m128 prec1 = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
        const __m128 disc = _mm_sub_ps(_mm_mul_ps(prec2, prec2), _mm_mul_ps(prec1, vprec3));
        // Lanes 0-1 and 2-3 of the float vectors as double pairs.
        const __m128d prec1d[2] = {_mm_cvtps_pd(prec1), _mm_cvtps_pd(_mm_movehl_ps(prec1, prec1))};
        const __m128d prec2d[2] = {_mm_cvtps_pd(prec2), _mm_cvtps_pd(_mm_movehl_ps(prec2, prec2))};
        const __m128d discd[2] = {_mm_cvtps_pd(disc), _mm_cvtps_pd(_mm_movehl_ps(disc, disc))};
        int ok = 0;
        __m128 t = _mm_setzero_ps();
        for (int p = 0; p < 2; ++p) {
            ok |= _mm_movemask_pd(_mm_cmpge_pd(prec1d[p], min_prec1)) << 2 * p;
            // -prec2 by the sign bit, as the scalar negation does (0 - x
            // would turn -0 to +0).
            const __m128d td = _mm_div_pd(
                _mm_add_pd(_mm_xor_pd(prec2d[p], sign), _mm_sqrt_pd(discd[p])), prec1d[p]);
            const __m128 tf = _mm_cvtpd_ps(td);
            t = p == 0 ? tf : _mm_movelh_ps(t, tf);
        }
        axis_ok[g] = ok;
        _mm_store_ps(hit_ys + n0, _mm_mul_ps(t, y));
        _mm_store_ps(hit_xs + n0, _mm_add_ps(_mm_mul_ps(t, x), vXd));
        store_nodes(zede_out + n0, g, _mm_add_ps(vZ, _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(kZedePerRadius)), z)));
    }

    const __m128d vdalpha = _mm_set1_pd(dalpha);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kLanes * g;
        const __m128 hit_y = _mm_load_ps(hit_ys + n0);
        const __m128 hit_x = _mm_load_ps(hit_xs + n0);
        int sure0, sure1;
        const __m128 lo0 = alpha_pair(_mm_cvtps_pd(hit_y), _mm_cvtps_pd(hit_x), vdalpha, sure0);
        const __m128 lo1 = alpha_pair(_mm_cvtps_pd(_mm_movehl_ps(hit_y, hit_y)),
                                      _mm_cvtps_pd(_mm_movehl_ps(hit_x, hit_x)), vdalpha, sure1);
        const int sure = sure0 | sure1 << 2;
        store_nodes(alpha_out + n0, g, _mm_movelh_ps(lo0, lo1));
        const int count = n0 + kLanes <= kNodes ? kLanes : kNodes - n0;
        if ((axis_ok[g] & sure) != 0xF)
            settle_lanes(count, axis_ok[g], sure, hit_ys + n0, hit_xs + n0, dalpha, alpha_out + n0, zede_out + n0);
    }
}

void refresh_sse2(word* pixels, const word* texels)
{
    refresh_block_rows<sse2_lanes>(pixels, texels);
}

}  // namespace tube::detail
#endif  // __SSE2__
