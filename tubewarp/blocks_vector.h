// The block stage on vectors, written once for every width: the
// fixed-point conversion, the seam tests of a block's corners, the
// truncating division of the edge differences by 8 and the texel index on
// V's lanes, a block to a lane. fixed_edges serves every width; the rest
// (block_rows) draws with SSE2's insertions and serves SSE2 and AVX2, as
// AVX-512 looks its texels up its own way (blocks_avx512.cpp). Include this
// header where V's instruction set is enabled.
#pragma once

#include "blocks.h"

#include <emmintrin.h>

#include <cstdint>

namespace tube::detail {

// A grid value in fixed point, as to_fixed (fixed.h): the product rounded to
// single precision, truncated, wrapped to 32 bits.
template <class V>
inline typename V::ints to_fixed_lanes(typename V::floats v)
{
    return V::truncate_low32(V::mul(v, V::fset1(kFixedOne)));
}

// Where q fails the seam test against p (q - p truncates beyond +-100).
template <class V>
inline typename V::mask seam_fails(typename V::floats p, typename V::floats q)
{
    const auto d = V::sub(q, p);
    return V::either(V::at_least(d, V::fset1(kSeamJump)), V::at_most(d, V::fset1(-kSeamJump)));
}

// Division by 8 truncating toward zero, as the per-line steps need.
template <class V>
inline typename V::ints div8(typename V::ints x)
{
    const auto bias = V::bits_and(V::template shift_right<31>(x), V::iset1(kBlock - 1));
    return V::template shift_right<kBlockShift>(V::add(x, bias));
}

// The fixed-point edges of the blocks i0 onward of block row j, a block to a
// lane: left edge a0/z0 and right edge a22/z1 on the block's first line, and
// their steps per line.
template <class V>
struct edge_lanes {
    typename V::ints a0, a22, a0i, a1i;
    typename V::ints z0, z1, z0i, z1i;
};

template <class V>
inline edge_lanes<V> fixed_edges(const node_grid& alpha, const node_grid& zede, int j, int i0)
{
    const auto al00 = V::load(&alpha[j][i0]);
    const auto al01 = V::load(&alpha[j][i0 + 1]);
    const auto al10 = V::load(&alpha[j + 1][i0]);
    const auto al11 = V::load(&alpha[j + 1][i0 + 1]);
    const auto left_fails = seam_fails<V>(al00, al10);
    const auto top_fails = seam_fails<V>(al00, al01);
    // The top-right corner as its seam test left it is the reference of the
    // bottom-right one.
    const auto al2 = V::select(top_fails, al00, al01);
    const auto right_fails = seam_fails<V>(al2, al11);

    edge_lanes<V> e;
    e.a0 = to_fixed_lanes<V>(al00);
    e.a22 = V::select(top_fails, e.a0, to_fixed_lanes<V>(al01));
    const auto a1 = V::select(left_fails, e.a0, to_fixed_lanes<V>(al10));
    const auto a3 = V::select(right_fails, e.a22, to_fixed_lanes<V>(al11));
    e.a0i = div8<V>(V::sub(a1, e.a0));
    e.a1i = div8<V>(V::sub(a3, e.a22));
    e.z0 = to_fixed_lanes<V>(V::load(&zede[j][i0]));
    e.z1 = to_fixed_lanes<V>(V::load(&zede[j][i0 + 1]));
    e.z0i = div8<V>(V::sub(to_fixed_lanes<V>(V::load(&zede[j + 1][i0])), e.z0));
    e.z1i = div8<V>(V::sub(to_fixed_lanes<V>(V::load(&zede[j + 1][i0 + 1])), e.z1));
    return e;
}

// The texel index from a and z kept shifted left so that the bits it takes
// from each (a's 17 to 23, z's 15 to 21) are their top seven. Sums of the
// shifted values are the shifted sums (all wrap at 32 bits), and the index
// is then two shifts, one mask and one OR, one operation less a pixel.
constexpr int kAlphaLift = 8;  // a's bits 17 to 23 up to 25 to 31
constexpr int kZedeLift = 10;  // z's bits 15 to 21 up to 25 to 31
static_assert(kAlphaShift + kAlphaLift == 25 && kZedeShift + kZedeLift + 7 == 25, "top seven bits");

template <class V>
inline typename V::ints texel_index_lifted(typename V::ints a_lifted, typename V::ints z_lifted)
{
    return V::bits_or(V::bits_and(V::template shift_right<kZedeShift + kZedeLift>(z_lifted), V::iset1(kRowMask)),
                      V::template shift_right_logical<kAlphaShift + kAlphaLift>(a_lifted));
}

// A block row's texel indices: [l][h][b] holds pixels 4h to 4h + 3 of line
// l of block b, as store_quads packs them.
constexpr int kQuads = kBlock / 4;
using quad_lines = uint64_t[kBlock][kQuads][kBlocks];

// The indices of four neighbouring pixels of V::lanes blocks (vectors x0 to
// x3, a block to a lane, in V::zip_order) as one 64-bit element per block,
// the leftmost pixel in the low 16 bits, written to out in the blocks'
// order. Indices are below 2^14: two of them share a 32-bit lane without a
// shuffle.
template <class V>
inline void store_quads(uint64_t* out, typename V::ints x0, typename V::ints x1, typename V::ints x2,
                        typename V::ints x3)
{
    const auto low = V::bits_or(x0, V::template shift_left<16>(x1));
    const auto high = V::bits_or(x2, V::template shift_left<16>(x3));
    V::store_aligned(out, V::zip32_low(low, high));
    V::store_aligned(out + V::lanes / 2, V::zip32_high(low, high));
}

// The texels of four pixels from their indices, packed as store_quads
// packs them, into words 4h to 4h + 3 of a block line.
template <class V, int h>
inline __m128i insert_quad(__m128i line, const word* texels, uint64_t quad)
{
    // Split into 32-bit halves first: each index is then one operation on a
    // 32-bit word, where WebAssembly took 64-bit shifts and wraps for it.
    const auto low = static_cast<uint32_t>(quad);
    const auto high = static_cast<uint32_t>(quad >> 32);
    line = _mm_insert_epi16(line, texels[low & 0xFFFF], 4 * h);
    line = _mm_insert_epi16(line, texels[low >> 16], 4 * h + 1);
    line = _mm_insert_epi16(line, texels[high & 0xFFFF], 4 * h + 2);
    return _mm_insert_epi16(line, texels[high >> 16], 4 * h + 3);
}

// Where one group of V::lanes blocks of a block row has got to, line by
// line: the left edge a0/z0 (lifted as texel_index_lifted takes it), the
// right edge minus the left one da/dz, and their steps per line. Stepping
// the difference is the same wrapping sums with one addition less a line.
template <class V>
struct group_steps {
    typename V::ints a0, z0, a0i, z0i, da, dz, dai, dzi;
};

template <class V>
inline group_steps<V> group_start(const node_grid& alpha, const node_grid& zede, int j, int i0)
{
    const edge_lanes<V> e = fixed_edges<V>(alpha, zede, j, i0);
    group_steps<V> s;
    s.a0 = V::template shift_left<kAlphaLift>(V::zip_order(e.a0));
    s.z0 = V::template shift_left<kZedeLift>(V::zip_order(e.z0));
    s.a0i = V::template shift_left<kAlphaLift>(V::zip_order(e.a0i));
    s.z0i = V::template shift_left<kZedeLift>(V::zip_order(e.z0i));
    s.da = V::zip_order(V::sub(e.a22, e.a0));
    s.dz = V::zip_order(V::sub(e.z1, e.z0));
    s.dai = V::zip_order(V::sub(e.a1i, e.a0i));
    s.dzi = V::zip_order(V::sub(e.z1i, e.z0i));
    return s;
}

// The indices of the group's next line, each pixel's from the one to its
// left by a wrapping sum (k sums are the product k * step of the scalar
// form).
template <class V>
inline void group_line(group_steps<V>& s, uint64_t (&out)[kQuads][kBlocks], int i0)
{
    // Arithmetic shifts here, unlike the divisions of the edges.
    const auto ai = V::template shift_left<kAlphaLift>(V::template shift_right<kBlockShift>(s.da));
    const auto zi = V::template shift_left<kZedeLift>(V::template shift_right<kBlockShift>(s.dz));
    auto a = s.a0;
    auto z = s.z0;
    for (int h = 0; h < kQuads; ++h) {
        typename V::ints x[4];
        for (auto& index : x) {
            index = texel_index_lifted<V>(a, z);
            a = V::add(a, ai);
            z = V::add(z, zi);
        }
        store_quads<V>(&out[h][i0], x[0], x[1], x[2], x[3]);
    }
    s.a0 = V::add(s.a0, s.a0i);
    s.z0 = V::add(s.z0, s.z0i);
    s.da = V::add(s.da, s.dai);
    s.dz = V::add(s.dz, s.dzi);
}

// The texels of line l of the group's blocks, a block line put into one
// vector and written at once: one insertion per pixel instead of a store,
// which bounded this loop. Streaming stores (see blocks_on_lanes) need line
// to be 16-byte aligned.
template <class V, bool streaming>
inline void texel_lines(word* line, const word* texels, const uint64_t (&in)[kQuads][kBlocks], int i0)
{
    static_assert(kQuads == 2 && kBlock * sizeof(word) == sizeof(__m128i), "a block line is one 16-byte vector");
#pragma GCC unroll 8
    for (int b = i0; b < i0 + V::lanes; ++b) {
        const __m128i v0 = insert_quad<V, 0>(_mm_setzero_si128(), texels, in[0][b]);
        const __m128i v1 = insert_quad<V, 1>(v0, texels, in[1][b]);
        auto* const to = reinterpret_cast<__m128i*>(line + kBlock * b);
        if (streaming)
            _mm_stream_si128(to, v1);
        else
            _mm_storeu_si128(to, v1);
    }
}

// Every block of the picture, a group of V::lanes blocks of a block row
// side by side in the lanes. The texels of one block row are looked up
// while the indices of the next are computed, a group's line of each in
// turn: the lookups are loads and insertions, the indices vector
// arithmetic, and the CPU overlaps the two where one pass after the other
// would leave either waiting.
template <class V, bool streaming>
inline void block_rows(const node_grid& alpha, const node_grid& zede, const word* texels, word* pixels,
                       int line_words)
{
    constexpr int kGroups = kBlocks / V::lanes;
    static_assert(kGroups * V::lanes == kBlocks, "whole groups of blocks in a block row");
    alignas(64) quad_lines quads[2];
    group_steps<V> steps[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        steps[g] = group_start<V>(alpha, zede, 0, g * V::lanes);
        for (int l = 0; l < kBlock; ++l)
            group_line<V>(steps[g], quads[0][l], g * V::lanes);
    }
    for (int j = 0; j < kBlocks; ++j) {
        const quad_lines& now = quads[j & 1];
        quad_lines& next = quads[(j + 1) & 1];
        word* line = pixels + line_words * kBlock * j;
        if (j + 1 < kBlocks) {
            for (int g = 0; g < kGroups; ++g)
                steps[g] = group_start<V>(alpha, zede, j + 1, g * V::lanes);
            for (int l = 0; l < kBlock; ++l) {
                line += line_words;
                for (int g = 0; g < kGroups; ++g) {
                    texel_lines<V, streaming>(line, texels, now[l], g * V::lanes);
                    group_line<V>(steps[g], next[l], g * V::lanes);
                }
            }
        } else {
            for (int l = 0; l < kBlock; ++l) {
                line += line_words;
                for (int g = 0; g < kGroups; ++g)
                    texel_lines<V, streaming>(line, texels, now[l], g * V::lanes);
            }
        }
    }
}

// The picture goes to a surface that is read elsewhere once the frame is
// presented: by the X server, on another core, from its shared memory.
// Written with ordinary stores, each of its cache lines is first fetched
// back from there; streaming stores write whole lines without fetching
// them, and that shortens the whole frame far more than it slows a frame
// whose surface no one else reads. They need 16-byte alignment, which
// every surface we are given has in practice; any other takes ordinary
// stores. The fence makes the streamed lines visible before the frame is
// presented.
template <class V>
inline void blocks_on_lanes(const node_grid& alpha, const node_grid& zede, const word* texels, const canvas& out)
{
    word* const pixels = reinterpret_cast<word*>(out.pixels);
    const int line_words = out.pitch / static_cast<int>(sizeof(word));
#if defined(__wasm__)
    // WebAssembly stores everything alike: one copy of the code is enough.
    block_rows<V, false>(alpha, zede, texels, pixels, line_words);
#else
    if (reinterpret_cast<uintptr_t>(out.pixels) % 16 != 0 || out.pitch % 16 != 0) {
        block_rows<V, false>(alpha, zede, texels, pixels, line_words);
        return;
    }
    block_rows<V, true>(alpha, zede, texels, pixels, line_words);
    _mm_sfence();
#endif
}

}  // namespace tube::detail
