// The ray casting and the texturing with AVX2, for CPUs that have it (chosen
// at run time). Rays go four at a time in double lanes with the guarded
// polynomial arc tangent, in passes over the whole grid; blocks go eight at
// a time through their edges and the texel indices of their pixels (see
// tube_lanes.h).
// The arc tangent is always inlined, so the ABI of its 32-byte vectors
// between functions never comes into play.
#if defined(__x86_64__)  // Built for x86-64 only.
#pragma GCC diagnostic ignored "-Wpsabi"
#include "node_alpha.h"
#include "tube_kernels.h"

#include <immintrin.h>

#include <cstdint>

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

#include "tube_lanes.h"

namespace tube::detail {
namespace {
constexpr int kRayLanes = 4;
constexpr int kNodes = kGrid * kGrid;
constexpr int kRayGroups = (kNodes + kRayLanes - 1) / kRayLanes;
// Whole pairs of groups for the arc tangent's pass.
constexpr int kNodesPadded = (kRayGroups + 1) / 2 * 2 * kRayLanes;

// ---- ray casting ----

// Two groups of rays side by side, each operation on both in turn: the arc
// tangent's long chain of dependent products and sums then runs twice at
// once, where the chain of one group alone leaves the multipliers waiting.
struct two_groups {
    __m256d first, second;
};
using two_masks = two_groups;  // all ones or all zeros in each lane

inline two_groups operator+(two_groups a, two_groups b) { return {a.first + b.first, a.second + b.second}; }
inline two_groups operator-(two_groups a, two_groups b) { return {a.first - b.first, a.second - b.second}; }
inline two_groups operator*(two_groups a, two_groups b) { return {a.first * b.first, a.second * b.second}; }
inline two_groups operator/(two_groups a, two_groups b) { return {a.first / b.first, a.second / b.second}; }
inline two_groups operator-(two_groups a) { return {-a.first, -a.second}; }
inline two_groups operator+(two_groups a, double c) { return {a.first + c, a.second + c}; }
inline two_masks operator<(two_groups a, two_groups b)
{
    return {_mm256_cmp_pd(a.first, b.first, _CMP_LT_OQ), _mm256_cmp_pd(a.second, b.second, _CMP_LT_OQ)};
}
inline two_masks operator>(two_groups a, two_groups b) { return b < a; }
inline two_groups choose(two_masks m, two_groups yes, two_groups no)
{
    return {_mm256_blendv_pd(no.first, yes.first, m.first), _mm256_blendv_pd(no.second, yes.second, m.second)};
}

// Three passes over the nodes: the hit points and depths, the arc tangents,
// the angles. Each is short enough for the CPU to overlap many rays, which
// one long chain of dependent operations per ray (square root, division,
// arc tangent) would not. xs and ys give way to the hit points.
void cast_rays(float* xs, float* ys, const float* zs, float Xd, float Z, float dalpha, float prec3)
{
    float* const alpha_out = &alpha[0][0];
    float* const zede_out = &zede[0][0];
    float* const hit_xs = xs;  // each pass reads a node before it writes it
    float* const hit_ys = ys;
    alignas(32) double angles[kNodesPadded];
    int axis_ok[kRayGroups], plain[kRayGroups + 1];

    const __m128 vXd = _mm_set1_ps(Xd);
    const __m128 vZ = _mm_set1_ps(Z);
    const __m128 vprec3 = _mm_set1_ps(prec3);
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kRayLanes * g;
        const __m128 x = _mm_load_ps(xs + n0);
        const __m128 y = _mm_load_ps(ys + n0);
        const __m128 z = _mm_load_ps(zs + n0);
        const __m128 prec2 = _mm_mul_ps(x, vXd);
        const __m128 prec1 = _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y));
        const __m256d prec1d = _mm256_cvtps_pd(prec1);
        axis_ok[g] = _mm256_movemask_pd(_mm256_cmp_pd(prec1d, _mm256_set1_pd(kMinPrec1), _CMP_GE_OQ));
        const __m128 disc = _mm_sub_ps(_mm_mul_ps(prec2, prec2), _mm_mul_ps(prec1, vprec3));
        // -prec2 by the sign bit, as the scalar negation does (0 - x would turn -0 to +0).
        const __m256d td = _mm256_div_pd(
            _mm256_add_pd(_mm256_xor_pd(_mm256_cvtps_pd(prec2), sign),
                          _mm256_sqrt_pd(_mm256_cvtps_pd(disc))),
            prec1d);
        const __m128 t = _mm256_cvtpd_ps(td);
        _mm_store_ps(hit_ys + n0, _mm_mul_ps(t, y));
        _mm_store_ps(hit_xs + n0, _mm_add_ps(_mm_mul_ps(t, x), vXd));
        store_nodes(zede_out + n0, g, _mm_add_ps(vZ, _mm_mul_ps(_mm_mul_ps(t, _mm_set1_ps(kZedePerRadius)), z)));
    }

    const __m256d zero = _mm256_setzero_pd();
    const __m256d inf = _mm256_set1_pd(HUGE_VAL);
    for (int g = 0; g < kRayGroups; g += 2) {
        __m256d yd[2], xd[2];
        for (int h = 0; h < 2; ++h) {
            const int n0 = kRayLanes * (g + h);
            yd[h] = _mm256_cvtps_pd(_mm_load_ps(hit_ys + n0));
            xd[h] = _mm256_cvtps_pd(_mm_load_ps(hit_xs + n0));
            const __m256d ay = _mm256_andnot_pd(sign, yd[h]);
            const __m256d ax = _mm256_andnot_pd(sign, xd[h]);
            plain[g + h] = _mm256_movemask_pd(_mm256_and_pd(
                _mm256_and_pd(_mm256_cmp_pd(ay, zero, _CMP_GT_OQ), _mm256_cmp_pd(ay, inf, _CMP_LT_OQ)),
                _mm256_and_pd(_mm256_cmp_pd(ax, zero, _CMP_GT_OQ), _mm256_cmp_pd(ax, inf, _CMP_LT_OQ))));
        }
        const two_groups angle = atan2_poly(two_groups{yd[0], yd[1]}, two_groups{xd[0], xd[1]});
        _mm256_store_pd(angles + kRayLanes * g, angle.first);
        _mm256_store_pd(angles + kRayLanes * (g + 1), angle.second);
    }

    const __m256d vdalpha = _mm256_set1_pd(dalpha);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kRayLanes * g;
        __m256d lod, hid;
        alpha_bounds(_mm256_load_pd(angles + n0), vdalpha, lod, hid);
        const __m128 lo = _mm256_cvtpd_ps(lod);
        const __m128 hi = _mm256_cvtpd_ps(hid);
        const int sure = plain[g] & _mm_movemask_ps(_mm_cmpeq_ps(lo, hi));
        store_nodes(alpha_out + n0, g, lo);
        const int count = kNodes - n0 < kRayLanes ? kNodes - n0 : kRayLanes;
        const int nodes = (1 << count) - 1;
        if ((axis_ok[g] & sure & nodes) != nodes)
            settle_lanes(count, axis_ok[g], sure, hit_ys + n0, hit_xs + n0, dalpha, alpha_out + n0, zede_out + n0);
    }
}

// ---- texturing ----

// The texturing's operations on eight blocks (see tube_lanes.h).
struct avx2_lanes {
    using floats = __m256;
    using ints = __m256i;
    using mask = __m256;
    static floats load(const float* p) { return _mm256_loadu_ps(p); }
    static floats fset1(float v) { return _mm256_set1_ps(v); }
    static ints iset1(int32_t v) { return _mm256_set1_epi32(v); }
    static floats mul(floats a, floats b) { return _mm256_mul_ps(a, b); }
    static floats sub(floats a, floats b) { return _mm256_sub_ps(a, b); }
    static ints sub(ints a, ints b) { return _mm256_sub_epi32(a, b); }
    static ints add(ints a, ints b) { return _mm256_add_epi32(a, b); }
    static floats abs(floats v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }
    static ints truncate(floats v) { return _mm256_cvttps_epi32(v); }
    static floats to_floats(ints v) { return _mm256_cvtepi32_ps(v); }
    template <int n>
    static ints shift_left(ints v) { return _mm256_slli_epi32(v, n); }
    template <int n>
    static ints shift_right(ints v) { return _mm256_srai_epi32(v, n); }
    template <int n>
    static ints shift_right_unsigned(ints v) { return _mm256_srli_epi32(v, n); }
    static ints bits_and(ints a, ints b) { return _mm256_and_si256(a, b); }
    static ints bits_or(ints a, ints b) { return _mm256_or_si256(a, b); }
    static mask below(floats v, float limit) { return _mm256_cmp_ps(v, _mm256_set1_ps(limit), _CMP_LT_OQ); }
    static mask at_least(floats v, float limit) { return _mm256_cmp_ps(v, _mm256_set1_ps(limit), _CMP_GE_OQ); }
    static mask at_most(floats v, float limit) { return _mm256_cmp_ps(v, _mm256_set1_ps(limit), _CMP_LE_OQ); }
    static mask either(mask a, mask b) { return _mm256_or_ps(a, b); }
    static ints keep_where(mask m, ints v) { return _mm256_and_si256(_mm256_castps_si256(m), v); }
    static floats select(mask m, floats yes, floats no) { return _mm256_blendv_ps(no, yes, m); }
    static ints select(mask m, ints yes, ints no) { return _mm256_blendv_epi8(no, yes, _mm256_castps_si256(m)); }
    static ints to_fixed(floats v) { return to_fixed_split<avx2_lanes>(v); }
    static constexpr int lanes = 8;
    // The blocks in the lanes as 0, 1, 4, 5, 2, 3, 6, 7, so that
    // interleaving two vectors within their halves (the cheap way) writes
    // the blocks in order.
    static ints spread(ints v) { return _mm256_permutevar8x32_epi32(v, _mm256_set_epi32(7, 6, 3, 2, 5, 4, 1, 0)); }
    static ints zip32_low(ints a, ints b) { return _mm256_unpacklo_epi32(a, b); }
    static ints zip32_high(ints a, ints b) { return _mm256_unpackhi_epi32(a, b); }
    static void store(uint64_t* out, ints v) { _mm256_store_si256(reinterpret_cast<__m256i*>(out), v); }
};

}  // namespace

void do_precalc_avx2(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                     float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const ray_start rays = start_rays(Xd, cx, cy, cz, vx1, vy1, vz1);
    alignas(16) float xs[kNodesPadded], ys[kNodesPadded], zs[kNodesPadded];
    node_directions(rays, vx2, vy2, vz2, kNodesPadded, xs, ys, zs);
    cast_rays(xs, ys, zs, Xd, Z, dalpha, rays.prec3);
}

void refresh_avx2(word* pixels, const word* texels)
{
    refresh_block_rows<avx2_lanes>(pixels, texels);
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
