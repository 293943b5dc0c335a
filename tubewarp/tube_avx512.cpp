// The ray casting and the texturing with AVX-512, for CPUs that have it
// (chosen at run time). Rays go eight at a time in double lanes over the
// whole grid; the texturing takes one screen line of two neighbouring
// blocks, 16 pixels, per vector, its texel indices made together; the texels
// are looked up in registers when the line keeps to two texture rows, else
// read one by one.
// The arc tangent is always inlined, so the ABI of its wide vectors between
// functions never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12's AVX-512 header fills unused lanes from a deliberately
// uninitialised vector, which -W(maybe-)uninitialized reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "node_alpha.h"
#include "tube_kernels.h"

#include <immintrin.h>

#include <cstdint>

// Everything below may use AVX-512; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")

namespace tube_detail {
namespace {
constexpr int kRayLanes = 8;
constexpr int kNodes = kGrid * kGrid;
constexpr int kNodesPadded = (kNodes + kRayLanes - 1) / kRayLanes * kRayLanes;
constexpr int kRowsTogether = 3;  // divides kGrid
static_assert(kGrid % kRowsTogether == 0, "whole groups of rows");
constexpr int kLanes = 16;
constexpr int kHalves = kBlocks / kLanes;  // a block row is two vectors of blocks

// to_fixed for sixteen values; see the SSE2 form. cvttps2dq gives INT32_MIN
// for -2^31 and below, for 2^31 and above and for NaN; the last two are fixed.
inline __m512i to_fixed16(__m512 v)
{
    const __m512 p = _mm512_mul_ps(v, _mm512_set1_ps(65536.0f));
    const __mmask16 big = _mm512_cmp_ps_mask(p, _mm512_set1_ps(2147483648.0f), _CMP_GE_OQ);
    const __mmask16 ordered = _mm512_cmp_ps_mask(p, p, _CMP_ORD_Q);
    const __m512i r = _mm512_mask_mov_epi32(_mm512_cvttps_epi32(p), big, _mm512_set1_epi32(INT32_MAX));
    return _mm512_maskz_mov_epi32(ordered, r);
}

// Where q fails the seam test against p (q - p truncates beyond +-100).
inline __mmask16 seam_fails16(__m512 p, __m512 q)
{
    const __m512 d = _mm512_sub_ps(q, p);
    return _mm512_cmp_ps_mask(d, _mm512_set1_ps(kSeamJump), _CMP_GE_OQ)
         | _mm512_cmp_ps_mask(d, _mm512_set1_ps(-kSeamJump), _CMP_LE_OQ);
}

// Division by 8 truncating toward zero, as the per-line steps need.
inline __m512i div8(__m512i x)
{
    const __m512i bias = _mm512_and_si512(_mm512_srai_epi32(x, 31), _mm512_set1_epi32(kBlock - 1));
    return _mm512_srai_epi32(_mm512_add_epi32(x, bias), kBlockShift);
}

// The edges of sixteen blocks of one block row and their steps per line.
struct block_edges {
    __m512i a0, a22, a0i, a1i, z0, z1, z0i, z1i;
};

inline block_edges edges16(int j, int i0)
{
    const __m512 al00 = _mm512_loadu_ps(&alpha[j][i0]);
    const __m512 al01 = _mm512_loadu_ps(&alpha[j][i0 + 1]);
    const __m512 al10 = _mm512_loadu_ps(&alpha[j + 1][i0]);
    const __m512 al11 = _mm512_loadu_ps(&alpha[j + 1][i0 + 1]);
    const __mmask16 left_fails = seam_fails16(al00, al10);
    const __mmask16 top_fails = seam_fails16(al00, al01);
    // The top-right corner as its seam test left it is the reference of the
    // bottom-right one.
    const __m512 al2 = _mm512_mask_mov_ps(al01, top_fails, al00);
    const __mmask16 right_fails = seam_fails16(al2, al11);

    block_edges e;
    const __m512i f00 = to_fixed16(al00);
    e.a0 = f00;
    e.a22 = _mm512_mask_mov_epi32(to_fixed16(al01), top_fails, f00);
    const __m512i a1 = _mm512_mask_mov_epi32(to_fixed16(al10), left_fails, f00);
    const __m512i a3 = _mm512_mask_mov_epi32(to_fixed16(al11), right_fails, e.a22);
    e.a0i = div8(_mm512_sub_epi32(a1, e.a0));
    e.a1i = div8(_mm512_sub_epi32(a3, e.a22));
    e.z0 = to_fixed16(_mm512_loadu_ps(&zede[j][i0]));
    e.z1 = to_fixed16(_mm512_loadu_ps(&zede[j][i0 + 1]));
    e.z0i = div8(_mm512_sub_epi32(to_fixed16(_mm512_loadu_ps(&zede[j + 1][i0])), e.z0));
    e.z1i = div8(_mm512_sub_epi32(to_fixed16(_mm512_loadu_ps(&zede[j + 1][i0 + 1])), e.z1));
    return e;
}

// The texels of one row for sixteen columns, each in the low word of its
// lane: the row's 128 texels in four registers, looked up without memory
// reads. The high words pick texel 0.
inline __m512i row_lookup(const word* row, __m512i columns)
{
    const __mmask32 upper = _mm512_test_epi16_mask(columns, _mm512_set1_epi16(kTextureSide / 2));
    return _mm512_mask_blend_epi16(
        upper,
        _mm512_permutex2var_epi16(_mm512_loadu_si512(row), columns, _mm512_loadu_si512(row + 32)),
        _mm512_permutex2var_epi16(_mm512_loadu_si512(row + 64), columns, _mm512_loadu_si512(row + 96)));
}

// A line whose texels lie in the rows of its first and last pixels (often
// one row): both rows looked up whole, the narrowing drops the high words.
inline void two_row_line(word* line, const word* texels, __m512i rows, __m512i last,
                         __mmask16 in_last, __m512i columns)
{
    const __m512i from_first = row_lookup(texels + _mm_cvtsi128_si32(_mm512_castsi512_si128(rows)), columns);
    const __m512i from_last = row_lookup(texels + _mm_cvtsi128_si32(_mm512_castsi512_si128(last)), columns);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line),
                        _mm512_cvtepi32_epi16(_mm512_mask_mov_epi32(from_first, in_last, from_last)));
}

// Any other line: the indices two to a 64-bit register and the texels read
// one by one, which on the CPUs at hand beats the gather instruction.
inline void texels_one_by_one(word* line, const word* texels, __m512i index)
{
    const __m128i w[4] = {_mm512_castsi512_si128(index), _mm512_extracti32x4_epi32(index, 1),
                          _mm512_extracti32x4_epi32(index, 2), _mm512_extracti32x4_epi32(index, 3)};
    for (int n = 0; n < 4; ++n) {
        const uint64_t q0 = static_cast<uint64_t>(_mm_cvtsi128_si64(w[n]));
        const uint64_t q1 = static_cast<uint64_t>(_mm_extract_epi64(w[n], 1));
        line[4 * n] = texels[static_cast<uint32_t>(q0)];
        line[4 * n + 1] = texels[q0 >> 32];
        line[4 * n + 2] = texels[static_cast<uint32_t>(q1)];
        line[4 * n + 3] = texels[q1 >> 32];
    }
}
}  // namespace

void do_precalc_avx512(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                       float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const ray_start rays = start_rays(Xd, cx, cy, cz, vx1, vy1, vz1);
    const float sx = rays.sx, sy = rays.sy, sz = rays.sz;
    const float prec3 = rays.prec3;

    // The directions along a row are repeated sums, so they are made one
    // after another, into one list of the grid's nodes; a few rows at a time
    // keep the adder busy while each sum waits for the one before.
    alignas(32) float xs[kNodesPadded], ys[kNodesPadded], zs[kNodesPadded];
    for (int j0 = 0; j0 < kGrid; j0 += kRowsTogether) {
        float x[kRowsTogether], y[kRowsTogether], z[kRowsTogether];
        for (int r = 0; r < kRowsTogether; ++r) {
            const direction d = row_direction(rays, j0 + r, vx2, vy2, vz2);
            x[r] = d.x;
            y[r] = d.y;
            z[r] = d.z;
        }
        for (int i = 0; i < kGrid; ++i) {
            for (int r = 0; r < kRowsTogether; ++r) {
                x[r] += sx;
                y[r] += sy;
                z[r] += sz;
                xs[kGrid * (j0 + r) + i] = x[r];
                ys[kGrid * (j0 + r) + i] = y[r];
                zs[kGrid * (j0 + r) + i] = z[r];
            }
        }
    }
    for (int n = kNodes; n < kNodesPadded; ++n) {
        xs[n] = 1.0f;
        ys[n] = 1.0f;
        zs[n] = 1.0f;
    }

    float* const alpha_out = &alpha[0][0];
    float* const zede_out = &zede[0][0];
    const __m256 vXd = _mm256_set1_ps(Xd);
    const __m256 vZ = _mm256_set1_ps(Z);
    const __m256 vprec3 = _mm256_set1_ps(prec3);
    const __m512d vdalpha = _mm512_set1_pd(dalpha);
    const __m512d zero = _mm512_setzero_pd();
    const __m512d inf = _mm512_set1_pd(HUGE_VAL);
    for (int n0 = 0; n0 < kNodesPadded; n0 += kRayLanes) {
        const __m256 x = _mm256_load_ps(xs + n0);
        const __m256 y = _mm256_load_ps(ys + n0);
        const __m256 z = _mm256_load_ps(zs + n0);
        const __m256 prec2 = _mm256_mul_ps(x, vXd);
        const __m256 prec1 = _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y));
        const __m512d prec1d = _mm512_cvtps_pd(prec1);
        const __mmask8 axis_ok = _mm512_cmp_pd_mask(prec1d, _mm512_set1_pd(kMinPrec1), _CMP_GE_OQ);
        const __m256 disc = _mm256_sub_ps(_mm256_mul_ps(prec2, prec2), _mm256_mul_ps(prec1, vprec3));
        // -prec2 by the sign bit, as the scalar negation does (0 - x would
        // turn -0 to +0).
        const __m512d neg_prec2 = _mm512_castsi512_pd(_mm512_xor_si512(
            _mm512_castpd_si512(_mm512_cvtps_pd(prec2)), _mm512_set1_epi64(INT64_MIN)));
        const __m512d td = _mm512_div_pd(
            _mm512_add_pd(neg_prec2, _mm512_sqrt_pd(_mm512_cvtps_pd(disc))), prec1d);
        const __m256 t = _mm512_cvtpd_ps(td);
        const __m256 hit_y = _mm256_mul_ps(t, y);
        const __m256 hit_x = _mm256_add_ps(_mm256_mul_ps(t, x), vXd);
        const __m512d yd = _mm512_cvtps_pd(hit_y);
        const __m512d xd = _mm512_cvtps_pd(hit_x);
        const __m512d ay = _mm512_abs_pd(yd);
        const __m512d ax = _mm512_abs_pd(xd);
        const __mmask8 plain = _mm512_cmp_pd_mask(ay, zero, _CMP_GT_OQ)
                             & _mm512_cmp_pd_mask(ay, inf, _CMP_LT_OQ)
                             & _mm512_cmp_pd_mask(ax, zero, _CMP_GT_OQ)
                             & _mm512_cmp_pd_mask(ax, inf, _CMP_LT_OQ);
        const __m512d angle = atan2_poly(yd, xd);
        __m512d lod, hid;
        alpha_bounds(angle, vdalpha, lod, hid);
        const __m256 lo = _mm512_cvtpd_ps(lod);
        const __m256 hi = _mm512_cvtpd_ps(hid);
        const __mmask8 sure = plain & _mm256_cmp_ps_mask(lo, hi, _CMP_EQ_OQ);
        const __m256 zd = _mm256_add_ps(vZ, _mm256_mul_ps(_mm256_mul_ps(t, _mm256_set1_ps(kZedePerRadius)), z));
        // The last group holds only the grid's last node.
        const __mmask8 store = n0 + kRayLanes <= kNodes ? 0xFF : (1u << (kNodes - n0)) - 1;
        _mm256_mask_storeu_ps(alpha_out + n0, store, lo);
        _mm256_mask_storeu_ps(zede_out + n0, store, zd);
        const __mmask8 odd = store & ~(axis_ok & sure);
        if (odd) {
            alignas(32) float hy[kRayLanes], hx[kRayLanes];
            _mm256_store_ps(hy, hit_y);
            _mm256_store_ps(hx, hit_x);
            for (int l = 0; l < kRayLanes; ++l) {
                if (!(odd >> l & 1))
                    continue;
                if (!(axis_ok >> l & 1)) {
                    alpha_out[n0 + l] = kAxisAlpha;
                    zede_out[n0 + l] = kAxisZede;
                } else {
                    alpha_out[n0 + l] = alpha_exact(hy[l], hx[l], dalpha);
                }
            }
        }
    }
}

void refresh_avx512(word* pixels, const word* texels)
{
    // Lanes 0-7 take the left block of a pair, lanes 8-15 the right one;
    // lane k of each half is pixel k of the line.
    const __m512i pixel = _mm512_set_epi32(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i pair_base = _mm512_set_epi32(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m512i row_mask = _mm512_set1_epi32(kRowMask);
    const __m512i column_mask = _mm512_set1_epi32(kColumnMask);
    const __m512i last_lane = _mm512_set1_epi32(kLanes - 1);
    for (int j = 0; j < kBlocks; ++j) {
        for (int h = 0; h < kHalves; ++h) {
            const block_edges e = edges16(j, kLanes * h);
            for (int q = 0; q < kLanes / 2; ++q) {
                const __m512i pick = _mm512_add_epi32(pair_base, _mm512_set1_epi32(2 * q));
                __m512i a0 = _mm512_permutexvar_epi32(pick, e.a0);
                __m512i z0 = _mm512_permutexvar_epi32(pick, e.z0);
                const __m512i a0i = _mm512_permutexvar_epi32(pick, e.a0i);
                const __m512i z0i = _mm512_permutexvar_epi32(pick, e.z0i);
                // Right edge minus left edge, stepped by the difference of
                // their steps: the same wrapping sums with one addition less.
                __m512i da = _mm512_sub_epi32(_mm512_permutexvar_epi32(pick, e.a22), a0);
                __m512i dz = _mm512_sub_epi32(_mm512_permutexvar_epi32(pick, e.z1), z0);
                const __m512i dai = _mm512_sub_epi32(_mm512_permutexvar_epi32(pick, e.a1i), a0i);
                const __m512i dzi = _mm512_sub_epi32(_mm512_permutexvar_epi32(pick, e.z1i), z0i);
                word* line = pixels + kLineWords * kBlock * j + kBlock * (kLanes * h + 2 * q);
                for (int l = 0; l < kBlock; ++l) {
                    line += kLineWords;
                    // Arithmetic shifts here, unlike the divisions above. k
                    // steps of wrapping additions are one wrapping product.
                    const __m512i ai = _mm512_srai_epi32(da, kBlockShift);
                    const __m512i zi = _mm512_srai_epi32(dz, kBlockShift);
                    const __m512i a = _mm512_add_epi32(a0, _mm512_mullo_epi32(pixel, ai));
                    const __m512i z = _mm512_add_epi32(z0, _mm512_mullo_epi32(pixel, zi));
                    const __m512i rows = _mm512_and_si512(_mm512_srli_epi32(z, kZedeShift), row_mask);
                    // The lookups read six bits of each column and test the
                    // seventh, so only the reads one by one need the mask.
                    const __m512i columns = _mm512_srli_epi32(a, kAlphaShift);
                    const __m512i last = _mm512_permutexvar_epi32(last_lane, rows);
                    const __mmask16 in_last = _mm512_cmpeq_epi32_mask(rows, last);
                    const __mmask16 in_first = _mm512_cmpeq_epi32_mask(
                        rows, _mm512_broadcastd_epi32(_mm512_castsi512_si128(rows)));
                    if ((in_first | in_last) == 0xFFFF)
                        two_row_line(line, texels, rows, last, in_last, columns);
                    else
                        texels_one_by_one(line, texels, _mm512_or_si512(rows, _mm512_and_si512(columns, column_mask)));
                    a0 = _mm512_add_epi32(a0, a0i);
                    z0 = _mm512_add_epi32(z0, z0i);
                    da = _mm512_add_epi32(da, dai);
                    dz = _mm512_add_epi32(dz, dzi);
                }
            }
        }
    }
}

}  // namespace tube_detail

#pragma GCC pop_options
