// The ray casting and the texturing with AVX2, for CPUs that have it (chosen
// at run time). Rays go four at a time in double lanes with the guarded
// polynomial arc tangent, in passes over the whole grid; blocks go eight at
// a time through their edges, and one block line at a time through their
// pixels.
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
constexpr int kNodesPadded = (kNodes + kRayLanes - 1) / kRayLanes * kRayLanes;
constexpr int kBlockLanes = 8;

// ---- ray casting ----

constexpr int kRayGroups = kNodesPadded / kRayLanes;

// Stores the lanes of group g that hold grid nodes: the last group holds
// only the grid's last node, and the grid ends there.
inline void store_nodes(float* out, int group, __m128 v)
{
    const int count = kNodes - kRayLanes * group;
    if (count >= kRayLanes) {
        _mm_storeu_ps(out, v);
        return;
    }
    const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
    _mm_maskstore_ps(out, _mm_cmpgt_epi32(_mm_set1_epi32(count), lane), v);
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
    int axis_ok[kRayGroups], plain[kRayGroups];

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
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kRayLanes * g;
        const __m256d yd = _mm256_cvtps_pd(_mm_load_ps(hit_ys + n0));
        const __m256d xd = _mm256_cvtps_pd(_mm_load_ps(hit_xs + n0));
        const __m256d ay = _mm256_andnot_pd(sign, yd);
        const __m256d ax = _mm256_andnot_pd(sign, xd);
        plain[g] = _mm256_movemask_pd(
            _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(ay, zero, _CMP_GT_OQ), _mm256_cmp_pd(ay, inf, _CMP_LT_OQ)),
                          _mm256_and_pd(_mm256_cmp_pd(ax, zero, _CMP_GT_OQ), _mm256_cmp_pd(ax, inf, _CMP_LT_OQ))));
        _mm256_store_pd(angles + n0, atan2_poly(yd, xd));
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
};

// The eight texels of one block line from their indices, two indices to a
// 64-bit register and the texels read one by one: on the CPUs at hand this
// beats the gather instruction.
inline void fetch8(const word* texels, __m256i index, word* line)
{
    const __m128i w[2] = {_mm256_castsi256_si128(index), _mm256_extracti128_si256(index, 1)};
    for (int n = 0; n < 2; ++n) {
        const uint64_t q0 = static_cast<uint64_t>(_mm_cvtsi128_si64(w[n]));
        const uint64_t q1 = static_cast<uint64_t>(_mm_extract_epi64(w[n], 1));
        line[4 * n] = texels[static_cast<uint32_t>(q0)];
        line[4 * n + 1] = texels[q0 >> 32];
        line[4 * n + 2] = texels[static_cast<uint32_t>(q1)];
        line[4 * n + 3] = texels[q1 >> 32];
    }
}
}  // namespace

void do_precalc_avx2(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                     float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const ray_start rays = start_rays(Xd, cx, cy, cz, vx1, vy1, vz1);
    alignas(16) float xs[kNodesPadded], ys[kNodesPadded], zs[kNodesPadded];
    node_directions<3>(rays, vx2, vy2, vz2, kNodesPadded, xs, ys, zs);
    cast_rays(xs, ys, zs, Xd, Z, dalpha, rays.prec3);
}

void refresh_avx2(word* pixels, const word* texels)
{
    // Lane k is pixel k of a block line.
    const __m256i pixel = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    for (int j = 0; j < kBlocks; ++j) {
        for (int i0 = 0; i0 < kBlocks; i0 += kBlockLanes) {
            const edge_lanes<avx2_lanes> e = fixed_edges<avx2_lanes>(j, i0);
            // Right edge minus left edge, stepped by the difference of their
            // steps: the same wrapping sums with one addition less a line.
            const __m256i das = _mm256_sub_epi32(e.a22, e.a0);
            const __m256i dzs = _mm256_sub_epi32(e.z1, e.z0);
            const __m256i dais = _mm256_sub_epi32(e.a1i, e.a0i);
            const __m256i dzis = _mm256_sub_epi32(e.z1i, e.z0i);

            for (int b = 0; b < kBlockLanes; ++b) {
                const __m256i pick = _mm256_set1_epi32(b);
                __m256i a0 = _mm256_permutevar8x32_epi32(e.a0, pick);
                __m256i z0 = _mm256_permutevar8x32_epi32(e.z0, pick);
                __m256i da = _mm256_permutevar8x32_epi32(das, pick);
                __m256i dz = _mm256_permutevar8x32_epi32(dzs, pick);
                const __m256i a0i = _mm256_permutevar8x32_epi32(e.a0i, pick);
                const __m256i z0i = _mm256_permutevar8x32_epi32(e.z0i, pick);
                const __m256i dai = _mm256_permutevar8x32_epi32(dais, pick);
                const __m256i dzi = _mm256_permutevar8x32_epi32(dzis, pick);
                word* line = pixels + kLineWords * kBlock * j + kBlock * (i0 + b);
                for (int l = 0; l < kBlock; ++l) {
                    line += kLineWords;
                    // Arithmetic shifts here, unlike the divisions above. k
                    // steps of wrapping additions are one wrapping product.
                    const __m256i ai = _mm256_srai_epi32(da, kBlockShift);
                    const __m256i zi = _mm256_srai_epi32(dz, kBlockShift);
                    const __m256i a = _mm256_add_epi32(a0, _mm256_mullo_epi32(pixel, ai));
                    const __m256i z = _mm256_add_epi32(z0, _mm256_mullo_epi32(pixel, zi));
                    fetch8(texels, texel_index<avx2_lanes>(a, z), line);
                    a0 = _mm256_add_epi32(a0, a0i);
                    z0 = _mm256_add_epi32(z0, z0i);
                    da = _mm256_add_epi32(da, dai);
                    dz = _mm256_add_epi32(dz, dzi);
                }
            }
        }
    }
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
