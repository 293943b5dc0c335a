// The ray casting and the texturing with AVX-512, for CPUs that have it
// (chosen at run time). Rays go eight at a time in double lanes over the
// whole grid, in passes short enough for many rays to be in flight at once.
// The texturing makes the texel indices of one screen line of two
// neighbouring blocks, 16 pixels, per vector, and packs two such lines into
// one vector of 16-bit indices; their texels are looked up in registers when
// both lines keep to the texture rows of their first and last pixels, else
// read one by one once the block row is done.
// The arc tangent is always inlined, so the ABI of its wide vectors between
// functions never comes into play.
#if defined(__x86_64__)  // Built for x86-64 only.
#pragma GCC diagnostic ignored "-Wpsabi"
// GCC 12's AVX-512 header fills unused lanes from a deliberately
// uninitialised vector, which -W(maybe-)uninitialized reports at every use.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "node_alpha.h"
#include "tube_kernels.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// Everything below may use AVX-512; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512dq,avx512vl")

#include "tube_lanes.h"

namespace tube::detail {
namespace {
constexpr int kRayLanes = 8;
constexpr int kNodes = kGrid * kGrid;
constexpr int kNodesPadded = (kNodes + kRayLanes - 1) / kRayLanes * kRayLanes;
constexpr int kRayGroups = kNodesPadded / kRayLanes;
constexpr int kLanes = 16;
constexpr int kHalves = kBlocks / kLanes;  // a block row is two vectors of blocks
constexpr int kPairPixels = 2 * kLanes;    // two lines of a pair of blocks
constexpr int kLinesPerBlockRow = kBlocks / 2 * kBlock;  // lines of 16 pixels
constexpr int kTextureShift = 7;           // an index over 128 is its texture row
constexpr uint32_t kIndexMask = kTexels - 1;

// The last group of rays holds only the grid's last node.
inline __mmask8 store_mask(int group)
{
    const int n0 = kRayLanes * group;
    return n0 + kRayLanes <= kNodes ? 0xFF : static_cast<__mmask8>((1u << (kNodes - n0)) - 1);
}

// The texturing's operations on sixteen blocks (see tube_lanes.h), as far as
// the block edges need them. The fixed-point conversion truncates the
// products to 64 bits, eight at a time, and keeps their low halves; NaN and
// products beyond the 64-bit range convert to INT64_MIN, whose low half is 0.
struct avx512_lanes {
    using floats = __m512;
    using ints = __m512i;
    using mask = __mmask16;
    static floats load(const float* p) { return _mm512_loadu_ps(p); }
    static ints iset1(int32_t v) { return _mm512_set1_epi32(v); }
    static floats sub(floats a, floats b) { return _mm512_sub_ps(a, b); }
    static ints sub(ints a, ints b) { return _mm512_sub_epi32(a, b); }
    static ints add(ints a, ints b) { return _mm512_add_epi32(a, b); }
    template <int n>
    static ints shift_right(ints v) { return _mm512_srai_epi32(v, n); }
    static ints bits_and(ints a, ints b) { return _mm512_and_si512(a, b); }
    static mask at_least(floats v, float limit) { return _mm512_cmp_ps_mask(v, _mm512_set1_ps(limit), _CMP_GE_OQ); }
    static mask at_most(floats v, float limit) { return _mm512_cmp_ps_mask(v, _mm512_set1_ps(limit), _CMP_LE_OQ); }
    static mask either(mask a, mask b) { return a | b; }
    static floats select(mask m, floats yes, floats no) { return _mm512_mask_mov_ps(no, m, yes); }
    static ints select(mask m, ints yes, ints no) { return _mm512_mask_mov_epi32(no, m, yes); }
    static ints to_fixed(floats v)
    {
        const __m512 p = _mm512_mul_ps(v, _mm512_set1_ps(kFixedOne));
        const __m256i low = _mm512_cvtepi64_epi32(_mm512_cvttps_epi64(_mm512_castps512_ps256(p)));
        const __m256i high = _mm512_cvtepi64_epi32(_mm512_cvttps_epi64(_mm512_extractf32x8_ps(p, 1)));
        return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
    }
};

// The edges of sixteen blocks of one block row and their steps per line,
// element i for block i0 + i: the left edge and the right-minus-left
// difference, the same wrapping sums as the right edge with one addition less.
struct block_edges {
    alignas(64) int32_t a0[kLanes], da[kLanes], a0i[kLanes], dai[kLanes];
    alignas(64) int32_t z0[kLanes], dz[kLanes], z0i[kLanes], dzi[kLanes];
};

inline void edges16(int j, int i0, block_edges& e)
{
    const edge_lanes<avx512_lanes> v = fixed_edges<avx512_lanes>(j, i0);
    _mm512_store_si512(e.a0, v.a0);
    _mm512_store_si512(e.da, _mm512_sub_epi32(v.a22, v.a0));
    _mm512_store_si512(e.a0i, v.a0i);
    _mm512_store_si512(e.dai, _mm512_sub_epi32(v.a1i, v.a0i));
    _mm512_store_si512(e.z0, v.z0);
    _mm512_store_si512(e.dz, _mm512_sub_epi32(v.z1, v.z0));
    _mm512_store_si512(e.z0i, v.z0i);
    _mm512_store_si512(e.dzi, _mm512_sub_epi32(v.z1i, v.z0i));
}

// The texel indices of one line of a pair of blocks, one pixel per 32-bit
// lane, and the step to the next line: the edges of the two blocks on the
// current line, left edge and right-minus-left difference, with their steps.
struct pair_lines {
    __m512i a0, z0, da, dz;
    __m512i a0i, z0i, dai, dzi;
};

// The two blocks' values alternate in the lanes, read as one 64-bit pair
// and broadcast by the load itself.
inline __m512i block_pair(const int32_t* values, int pair)
{
    int64_t two;
    std::memcpy(&two, values + 2 * pair, sizeof two);
    return _mm512_set1_epi64(two);
}

inline pair_lines start_pair(const block_edges& e, int pair)
{
    return {block_pair(e.a0, pair), block_pair(e.z0, pair), block_pair(e.da, pair), block_pair(e.dz, pair),
            block_pair(e.a0i, pair), block_pair(e.z0i, pair), block_pair(e.dai, pair), block_pair(e.dzi, pair)};
}

inline __m512i next_line(pair_lines& p)
{
    // Lanes 2k and 2k + 1 are pixel k of the left and the right block.
    const __m512i pixel = _mm512_set_epi32(7, 7, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0);
    // Arithmetic shifts here, unlike the divisions of the line steps. k
    // steps of wrapping additions are one wrapping product.
    const __m512i ai = _mm512_srai_epi32(p.da, kBlockShift);
    const __m512i zi = _mm512_srai_epi32(p.dz, kBlockShift);
    const __m512i a = _mm512_add_epi32(p.a0, _mm512_mullo_epi32(pixel, ai));
    const __m512i z = _mm512_add_epi32(p.z0, _mm512_mullo_epi32(pixel, zi));
    p.a0 = _mm512_add_epi32(p.a0, p.a0i);
    p.z0 = _mm512_add_epi32(p.z0, p.z0i);
    p.da = _mm512_add_epi32(p.da, p.dai);
    p.dz = _mm512_add_epi32(p.dz, p.dzi);
    // ((z >> 8) & 0x3F80) | ((a >> 17) & 0x7F) in bits 0-13 by one bit
    // select (0xE4: C ? A : B). Bit 14 keeps the sign of a: it can only make
    // a line fail the row test, and every read of an index masks it off.
    return _mm512_ternarylogic_epi32(_mm512_srli_epi32(z, kZedeShift), _mm512_srli_epi32(a, kAlphaShift),
                                     _mm512_set1_epi32(kRowMask), 0xE4);
}

// The texels of one texture row for 32 indices (their low six bits pick
// within a half row, the seventh the half): the row's 128 texels in four
// registers, looked up without memory reads.
inline __m512i row_lookup(const word* row, __m512i index, __mmask32 upper)
{
    return _mm512_mask_blend_epi16(
        upper,
        _mm512_permutex2var_epi16(_mm512_loadu_si512(row), index, _mm512_loadu_si512(row + 32)),
        _mm512_permutex2var_epi16(_mm512_loadu_si512(row + 64), index, _mm512_loadu_si512(row + 96)));
}

// The texels of one line of a pair of blocks, one by one; the indices are
// read and the pixels written two at a time, which halves the memory
// operations that bound this loop.
inline void texels_one_by_one(word* line, const word* texels, const uint16_t* index)
{
    for (int k = 0; k < kLanes; k += 2) {
        uint32_t two;
        std::memcpy(&two, index + k, sizeof two);
        const uint32_t pixels = texels[two & kIndexMask] | uint32_t{texels[two >> 16 & kIndexMask]} << 16;
        std::memcpy(line + k, &pixels, sizeof pixels);
    }
}
}  // namespace

void do_precalc_avx512(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                       float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const ray_start rays = start_rays(Xd, cx, cy, cz, vx1, vy1, vz1);
    const float prec3 = rays.prec3;

    alignas(32) float xs[kNodesPadded], ys[kNodesPadded], zs[kNodesPadded];
    node_directions(rays, vx2, vy2, vz2, kNodesPadded, xs, ys, zs);

    // Three passes over the nodes: the hit points and depths, the arc
    // tangents, the angles. Each is short enough for the CPU to overlap many
    // rays, which one long chain of dependent operations per ray would not.
    float* const alpha_out = &alpha[0][0];
    float* const zede_out = &zede[0][0];
    float* const hit_xs = xs;  // each pass reads a node before it writes it
    float* const hit_ys = ys;
    alignas(64) double angles[kNodesPadded];
    __mmask8 axis_ok[kRayGroups], plain[kRayGroups];

    const __m256 vXd = _mm256_set1_ps(Xd);
    const __m256 vZ = _mm256_set1_ps(Z);
    const __m256 vprec3 = _mm256_set1_ps(prec3);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kRayLanes * g;
        const __m256 x = _mm256_load_ps(xs + n0);
        const __m256 y = _mm256_load_ps(ys + n0);
        const __m256 z = _mm256_load_ps(zs + n0);
        const __m256 prec2 = _mm256_mul_ps(x, vXd);
        const __m256 prec1 = _mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y));
        const __m512d prec1d = _mm512_cvtps_pd(prec1);
        axis_ok[g] = _mm512_cmp_pd_mask(prec1d, _mm512_set1_pd(kMinPrec1), _CMP_GE_OQ);
        const __m256 disc = _mm256_sub_ps(_mm256_mul_ps(prec2, prec2), _mm256_mul_ps(prec1, vprec3));
        // -prec2 by the sign bit, as the scalar negation does (0 - x would
        // turn -0 to +0).
        const __m512d neg_prec2 = _mm512_castsi512_pd(_mm512_xor_si512(
            _mm512_castpd_si512(_mm512_cvtps_pd(prec2)), _mm512_set1_epi64(INT64_MIN)));
        const __m512d td = _mm512_div_pd(
            _mm512_add_pd(neg_prec2, _mm512_sqrt_pd(_mm512_cvtps_pd(disc))), prec1d);
        const __m256 t = _mm512_cvtpd_ps(td);
        _mm256_store_ps(hit_ys + n0, _mm256_mul_ps(t, y));
        _mm256_store_ps(hit_xs + n0, _mm256_add_ps(_mm256_mul_ps(t, x), vXd));
        const __m256 zd = _mm256_add_ps(vZ, _mm256_mul_ps(_mm256_mul_ps(t, _mm256_set1_ps(kZedePerRadius)), z));
        _mm256_mask_storeu_ps(zede_out + n0, store_mask(g), zd);
    }

    const __m512d zero = _mm512_setzero_pd();
    const __m512d inf = _mm512_set1_pd(HUGE_VAL);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kRayLanes * g;
        const __m512d yd = _mm512_cvtps_pd(_mm256_load_ps(hit_ys + n0));
        const __m512d xd = _mm512_cvtps_pd(_mm256_load_ps(hit_xs + n0));
        const __m512d ay = _mm512_abs_pd(yd);
        const __m512d ax = _mm512_abs_pd(xd);
        plain[g] = _mm512_cmp_pd_mask(ay, zero, _CMP_GT_OQ) & _mm512_cmp_pd_mask(ay, inf, _CMP_LT_OQ)
                 & _mm512_cmp_pd_mask(ax, zero, _CMP_GT_OQ) & _mm512_cmp_pd_mask(ax, inf, _CMP_LT_OQ);
        _mm512_store_pd(angles + n0, atan2_poly(yd, xd));
    }

    const __m512d vdalpha = _mm512_set1_pd(dalpha);
    for (int g = 0; g < kRayGroups; ++g) {
        const int n0 = kRayLanes * g;
        __m512d lod, hid;
        alpha_bounds(_mm512_load_pd(angles + n0), vdalpha, lod, hid);
        const __m256 lo = _mm512_cvtpd_ps(lod);
        const __m256 hi = _mm512_cvtpd_ps(hid);
        const __mmask8 sure = plain[g] & _mm256_cmp_ps_mask(lo, hi, _CMP_EQ_OQ);
        const __mmask8 store = store_mask(g);
        _mm256_mask_storeu_ps(alpha_out + n0, store, lo);
        const __mmask8 odd = store & ~(axis_ok[g] & sure);
        if (odd)
            settle_lanes(kNodes - n0 < kRayLanes ? kNodes - n0 : kRayLanes, axis_ok[g], sure, hit_ys + n0,
                         hit_xs + n0, dalpha, alpha_out + n0, zede_out + n0);
    }
}

void refresh_avx512(word* pixels, const word* texels)
{
    // Words 0-15 from the low words of one line's lanes, left block first,
    // then 16-31 from the next line's.
    const __m512i low_words = _mm512_set_epi16(62, 58, 54, 50, 46, 42, 38, 34, 60, 56, 52, 48, 44, 40, 36, 32,
                                               30, 26, 22, 18, 14, 10, 6, 2, 28, 24, 20, 16, 12, 8, 4, 0);
    const __m512i last_word = _mm512_set1_epi16(kPairPixels - 1);
    const __m512i half_row = _mm512_set1_epi16(kTextureSide / 2);
    for (int j = 0; j < kBlocks; ++j) {
        // Lines that the lookups cannot draw: drawn wrong first (no branch
        // to guess), then redrawn from their indices.
        alignas(64) uint16_t redo_index[kLinesPerBlockRow][kLanes];
        word* redo_line[kLinesPerBlockRow];
        int redo = 0;
        for (int h = 0; h < kHalves; ++h) {
            block_edges e;
            edges16(j, kLanes * h, e);
            for (int q = 0; q < kLanes / 2; ++q) {
                pair_lines p = start_pair(e, q);
                word* line = pixels + kLineWords * kBlock * j + kBlock * (kLanes * h + 2 * q);
                for (int l = 0; l < kBlock; l += 2) {
                    line += kLineWords;
                    const __m512i first = next_line(p);
                    const __m512i second = next_line(p);
                    const __m512i index = _mm512_permutex2var_epi16(first, low_words, second);
                    const __m512i rows = _mm512_srli_epi16(index, kTextureShift);
                    const __mmask32 in_last = _mm512_cmpeq_epi16_mask(rows, _mm512_permutexvar_epi16(last_word, rows));
                    const __mmask32 in_first = _mm512_cmpeq_epi16_mask(
                        rows, _mm512_broadcastw_epi16(_mm512_castsi512_si128(rows)));
                    const __mmask32 upper = _mm512_test_epi16_mask(index, half_row);
                    const int first_row = _mm_cvtsi128_si32(_mm512_castsi512_si128(first)) & kRowMask;
                    const int last_row = _mm_extract_epi32(_mm512_extracti32x4_epi32(second, 3), 3) & kRowMask;
                    const __m512i texel = _mm512_mask_blend_epi16(in_last, row_lookup(texels + first_row, index, upper),
                                                                  row_lookup(texels + last_row, index, upper));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line), _mm512_castsi512_si256(texel));
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + kLineWords),
                                        _mm512_extracti64x4_epi64(texel, 1));
                    const uint32_t drawn = in_first | in_last;
                    _mm256_store_si256(reinterpret_cast<__m256i*>(redo_index[redo]), _mm512_castsi512_si256(index));
                    redo_line[redo] = line;
                    redo += (drawn & 0xFFFF) != 0xFFFF;
                    line += kLineWords;
                    _mm256_store_si256(reinterpret_cast<__m256i*>(redo_index[redo]), _mm512_extracti64x4_epi64(index, 1));
                    redo_line[redo] = line;
                    redo += (drawn >> kLanes) != 0xFFFF;
                }
            }
        }
        for (int n = 0; n < redo; ++n)
            texels_one_by_one(redo_line[n], texels, redo_index[n]);
    }
}

}  // namespace tube::detail

#pragma GCC pop_options
#endif  // __x86_64__
