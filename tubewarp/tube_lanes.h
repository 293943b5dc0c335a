// The texturing's arithmetic on a vector of blocks, written once for every
// width: the fixed-point conversion, the seam tests of a block's corners, the
// truncating division of the edge differences by 8 and the texel index. L is
// a width's handful of operations (see tube_sse2.cpp, tube_avx2.cpp and
// tube_avx512.cpp): L::floats and L::ints are its vectors, L::mask what its
// comparisons give. AVX-512 converts through 64-bit integers and packs its
// indices its own way, so it takes only the block edges from here. Include
// this header where L's instruction set is enabled (SSE2 at least).
#pragma once

#include "tube_kernels.h"

#include <emmintrin.h>

#include <cstdint>

namespace tube::detail {

// to_fixed lane by lane where the 64-bit conversions are missing. The product
// p = v * 2^16 is p = h * 2^31 + r with h = trunc(p / 2^31) and r of p's sign,
// so trunc(p) = h * 2^31 + trunc(r): p / 2^31 and h * 2^31 are exact (powers
// of two), p - h * 2^31 is exact (a multiple of p's last place below 2^31),
// and |r| < 2^31 converts as is. Only the parity of h reaches the low 32
// bits. Exact while |h| < 2^31, that is |p| < 2^62; from 2^55 up the result
// is 0, as it is for NaN and infinities.
constexpr int kWrapShift = 31;
constexpr float kWrapStepInverse = 1.0f / kTwo31;          // exact
constexpr float kWrapExactBelow = 4611686018427387904.0f;  // 2^62

template <class L>
inline typename L::ints to_fixed_split(typename L::floats v)
{
    const auto p = L::mul(v, L::fset1(kFixedOne));
    const auto h = L::truncate(L::mul(p, L::fset1(kWrapStepInverse)));
    const auto r = L::sub(p, L::mul(L::to_floats(h), L::fset1(kTwo31)));
    const auto low = L::add(L::template shift_left<kWrapShift>(h), L::truncate(r));
    return L::keep_where(L::below(L::abs(p), kWrapExactBelow), low);
}

// Where q fails the seam test against p (q - p truncates beyond +-100).
template <class L>
inline typename L::mask seam_fails(typename L::floats p, typename L::floats q)
{
    const auto d = L::sub(q, p);
    return L::either(L::at_least(d, kSeamJump), L::at_most(d, -kSeamJump));
}

// Division by 8 truncating toward zero, as the per-line steps need.
template <class L>
inline typename L::ints div8(typename L::ints x)
{
    const auto bias = L::bits_and(L::template shift_right<31>(x), L::iset1(kBlock - 1));
    return L::template shift_right<kBlockShift>(L::add(x, bias));
}

template <class L>
inline typename L::ints texel_index(typename L::ints a, typename L::ints z)
{
    return L::bits_or(L::bits_and(L::template shift_right<kZedeShift>(z), L::iset1(kRowMask)),
                      L::bits_and(L::template shift_right<kAlphaShift>(a), L::iset1(kColumnMask)));
}

// The fixed-point edges of the blocks i0 onward of block row j, a block to a
// lane: left edge a0/z0 and right edge a22/z1 on the block's first line, and
// their steps per line.
template <class L>
struct edge_lanes {
    typename L::ints a0, a22, a0i, a1i;
    typename L::ints z0, z1, z0i, z1i;
};

template <class L>
inline edge_lanes<L> fixed_edges(int j, int i0)
{
    const auto al00 = L::load(&alpha[j][i0]);
    const auto al01 = L::load(&alpha[j][i0 + 1]);
    const auto al10 = L::load(&alpha[j + 1][i0]);
    const auto al11 = L::load(&alpha[j + 1][i0 + 1]);
    const auto left_fails = seam_fails<L>(al00, al10);
    const auto top_fails = seam_fails<L>(al00, al01);
    // The top-right corner as its seam test left it is the reference of the
    // bottom-right one.
    const auto al2 = L::select(top_fails, al00, al01);
    const auto right_fails = seam_fails<L>(al2, al11);

    edge_lanes<L> e;
    e.a0 = L::to_fixed(al00);
    e.a22 = L::select(top_fails, e.a0, L::to_fixed(al01));
    const auto a1 = L::select(left_fails, e.a0, L::to_fixed(al10));
    const auto a3 = L::select(right_fails, e.a22, L::to_fixed(al11));
    e.a0i = div8<L>(L::sub(a1, e.a0));
    e.a1i = div8<L>(L::sub(a3, e.a22));
    e.z0 = L::to_fixed(L::load(&zede[j][i0]));
    e.z1 = L::to_fixed(L::load(&zede[j][i0 + 1]));
    e.z0i = div8<L>(L::sub(L::to_fixed(L::load(&zede[j + 1][i0])), e.z0));
    e.z1i = div8<L>(L::sub(L::to_fixed(L::load(&zede[j + 1][i0 + 1])), e.z1));
    return e;
}

// The texels of one block line from the indices of its four pairs of
// pixels (see refresh_block_rows), put into one vector and written at once:
// one insertion per pixel instead of a store, which bounded this loop.
template <int q>
inline __m128i insert_pair(__m128i line, const word* texels, uint64_t pair)
{
    line = _mm_insert_epi16(line, texels[static_cast<uint32_t>(pair)], 2 * q);
    return _mm_insert_epi16(line, texels[pair >> 32], 2 * q + 1);
}

// Every block of the picture, L::lanes blocks of a block row side by side in
// the lanes: first the texel indices of the whole block row, each pixel's
// from the one to its left by a wrapping sum (k sums are the product k * step
// of the scalar form), then their texels.
template <class L>
inline void refresh_block_rows(word* pixels, const word* texels)
{
    constexpr int kPairs = kBlock / 2;
    // pairs[l][q][b]: the indices of pixels 2q and 2q + 1 of line l of block
    // b of the row, the left one in the low half.
    alignas(32) uint64_t pairs[kBlock][kPairs][kBlocks];
    for (int j = 0; j < kBlocks; ++j) {
        for (int i0 = 0; i0 < kBlocks; i0 += L::lanes) {
            // In the lanes' order for store_pairs.
            const edge_lanes<L> e = fixed_edges<L>(j, i0);
            auto a0 = L::spread(e.a0);
            auto z0 = L::spread(e.z0);
            const auto a0i = L::spread(e.a0i);
            const auto z0i = L::spread(e.z0i);
            // Right edge minus left edge, stepped by the difference of their
            // steps: the same wrapping sums with one addition less a line.
            auto da = L::spread(L::sub(e.a22, e.a0));
            auto dz = L::spread(L::sub(e.z1, e.z0));
            const auto dai = L::spread(L::sub(e.a1i, e.a0i));
            const auto dzi = L::spread(L::sub(e.z1i, e.z0i));
            for (int l = 0; l < kBlock; ++l) {
                // Arithmetic shifts here, unlike the divisions of the edges.
                const auto ai = L::template shift_right<kBlockShift>(da);
                const auto zi = L::template shift_right<kBlockShift>(dz);
                auto a = a0;
                auto z = z0;
                for (int q = 0; q < kPairs; ++q) {
                    const auto left = texel_index<L>(a, z);
                    a = L::add(a, ai);
                    z = L::add(z, zi);
                    const auto right = texel_index<L>(a, z);
                    a = L::add(a, ai);
                    z = L::add(z, zi);
                    L::store_pairs(&pairs[l][q][i0], left, right);
                }
                a0 = L::add(a0, a0i);
                z0 = L::add(z0, z0i);
                da = L::add(da, dai);
                dz = L::add(dz, dzi);
            }
        }
        word* line = pixels + kLineWords * kBlock * j;
        for (int l = 0; l < kBlock; ++l) {
            line += kLineWords;
            for (int b = 0; b < kBlocks; ++b) {
                __m128i v = _mm_setzero_si128();
                v = insert_pair<0>(v, texels, pairs[l][0][b]);
                v = insert_pair<1>(v, texels, pairs[l][1][b]);
                v = insert_pair<2>(v, texels, pairs[l][2][b]);
                v = insert_pair<3>(v, texels, pairs[l][3][b]);
                static_assert(kPairs == 4, "a block line is one vector");
                _mm_storeu_si128(reinterpret_cast<__m128i*>(line + kBlock * b), v);
            }
        }
    }
}

}  // namespace tube::detail
