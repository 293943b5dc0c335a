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
#include <xmmintrin.h>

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

// The texel index from a and z kept shifted left so that the bits it takes
// from each (a's 17 to 23, z's 15 to 21) are their top seven. Sums of the
// shifted values are the shifted sums (all wrap at 32 bits), and the index
// is then two shifts, one mask and one OR, one operation less a pixel.
constexpr int kAlphaLift = 8;  // a's bits 17 to 23 up to 25 to 31
constexpr int kZedeLift = 10;  // z's bits 15 to 21 up to 25 to 31
static_assert(kAlphaShift + kAlphaLift == 25 && kZedeShift + kZedeLift + 7 == 25, "top seven bits");

template <class L>
inline typename L::ints texel_index_lifted(typename L::ints a_lifted, typename L::ints z_lifted)
{
    return L::bits_or(L::bits_and(L::template shift_right<kZedeShift + kZedeLift>(z_lifted), L::iset1(kRowMask)),
                      L::template shift_right_unsigned<kAlphaShift + kAlphaLift>(a_lifted));
}

// Stores the lanes of group g of four rays that hold grid nodes: the last
// group holds only the grid's last node, and the grid ends there.
inline void store_nodes(float* out, int group, __m128 v)
{
    const int count = kGrid * kGrid - 4 * group;
    if (count >= 4) {
        _mm_storeu_ps(out, v);
        return;
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    for (int l = 0; l < count; ++l)
        out[l] = lanes[l];
}

// Every node's direction, as node_rows gives it, into one list of the grid's
// nodes and its padding. Four rows go in the lanes of a vector, each lane
// adding as node_rows does; four columns of them at a time are turned into
// four pieces of rows, one store for four nodes where node_rows stores each,
// which bounded it. The rows left over go through node_rows.
inline void node_directions(const ray_start& r, float vx2, float vy2, float vz2, int padded, float* xs, float* ys,
                            float* zs)
{
    constexpr int kRows = 4;
    constexpr int kRowsInLanes = kGrid / kRows * kRows;
    constexpr int kColumnsInBlocks = kGrid / kRows * kRows;
    const __m128 sx = _mm_set1_ps(r.sx);
    const __m128 sy = _mm_set1_ps(r.sy);
    const __m128 sz = _mm_set1_ps(r.sz);
    for (int j0 = 0; j0 < kRowsInLanes; j0 += kRows) {
        alignas(16) float x0[kRows], y0[kRows], z0[kRows];
        for (int k = 0; k < kRows; ++k) {
            const direction d = row_direction(r, j0 + k, vx2, vy2, vz2);
            x0[k] = d.x;
            y0[k] = d.y;
            z0[k] = d.z;
        }
        __m128 x = _mm_load_ps(x0);
        __m128 y = _mm_load_ps(y0);
        __m128 z = _mm_load_ps(z0);
        float* const row_x = xs + kGrid * j0;
        float* const row_y = ys + kGrid * j0;
        float* const row_z = zs + kGrid * j0;
        for (int i = 0; i < kColumnsInBlocks; i += kRows) {
            __m128 cx[kRows], cy[kRows], cz[kRows];
            for (int c = 0; c < kRows; ++c) {
                x = _mm_add_ps(x, sx);
                y = _mm_add_ps(y, sy);
                z = _mm_add_ps(z, sz);
                cx[c] = x;
                cy[c] = y;
                cz[c] = z;
            }
            // Columns in, rows out.
            _MM_TRANSPOSE4_PS(cx[0], cx[1], cx[2], cx[3]);
            _MM_TRANSPOSE4_PS(cy[0], cy[1], cy[2], cy[3]);
            _MM_TRANSPOSE4_PS(cz[0], cz[1], cz[2], cz[3]);
            for (int k = 0; k < kRows; ++k) {
                _mm_storeu_ps(row_x + kGrid * k + i, cx[k]);
                _mm_storeu_ps(row_y + kGrid * k + i, cy[k]);
                _mm_storeu_ps(row_z + kGrid * k + i, cz[k]);
            }
        }
        for (int i = kColumnsInBlocks; i < kGrid; ++i) {
            x = _mm_add_ps(x, sx);
            y = _mm_add_ps(y, sy);
            z = _mm_add_ps(z, sz);
            alignas(16) float lx[kRows], ly[kRows], lz[kRows];
            _mm_store_ps(lx, x);
            _mm_store_ps(ly, y);
            _mm_store_ps(lz, z);
            for (int k = 0; k < kRows; ++k) {
                row_x[kGrid * k + i] = lx[k];
                row_y[kGrid * k + i] = ly[k];
                row_z[kGrid * k + i] = lz[k];
            }
        }
    }
    node_rows(r, vx2, vy2, vz2, kRowsInLanes, kGrid, xs, ys, zs);
    node_padding(padded, xs, ys, zs);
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

// The indices of four neighbouring pixels of L::lanes blocks (vectors x0 to
// x3, a block to a lane) as one 64-bit element per block, the leftmost pixel
// in the low 16 bits, written to out in the blocks' order. Indices are below
// 2^14: two of them share a 32-bit lane without a shuffle.
template <class L>
inline void store_quads(uint64_t* out, typename L::ints x0, typename L::ints x1,
                        typename L::ints x2, typename L::ints x3)
{
    const auto low = L::bits_or(x0, L::template shift_left<16>(x1));
    const auto high = L::bits_or(x2, L::template shift_left<16>(x3));
    L::store(out, L::zip32_low(low, high));
    L::store(out + L::lanes / 2, L::zip32_high(low, high));
}

// The texels of four pixels from their indices, packed as store_quads
// packs them, into words 4h to 4h + 3 of a block line.
template <int h>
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

// Where one group of L::lanes blocks of a block row has got to, line by
// line: the left edge a0/z0 (lifted as texel_index_lifted takes it), the
// right edge minus the left one da/dz, and their steps per line. Stepping
// the difference is the same wrapping sums with one addition less a line.
template <class L>
struct group_steps {
    typename L::ints a0, z0, a0i, z0i, da, dz, dai, dzi;
};

template <class L>
inline group_steps<L> group_start(int j, int i0)
{
    const edge_lanes<L> e = fixed_edges<L>(j, i0);
    group_steps<L> s;
    s.a0 = L::template shift_left<kAlphaLift>(L::spread(e.a0));
    s.z0 = L::template shift_left<kZedeLift>(L::spread(e.z0));
    s.a0i = L::template shift_left<kAlphaLift>(L::spread(e.a0i));
    s.z0i = L::template shift_left<kZedeLift>(L::spread(e.z0i));
    s.da = L::spread(L::sub(e.a22, e.a0));
    s.dz = L::spread(L::sub(e.z1, e.z0));
    s.dai = L::spread(L::sub(e.a1i, e.a0i));
    s.dzi = L::spread(L::sub(e.z1i, e.z0i));
    return s;
}

// A block row's texel indices: [l][h][b] holds pixels 4h to 4h + 3 of line
// l of block b, as store_quads packs them.
constexpr int kQuads = kBlock / 4;
using quad_lines = uint64_t[kBlock][kQuads][kBlocks];

// The indices of the group's next line, each pixel's from the one to its
// left by a wrapping sum (k sums are the product k * step of the scalar
// form).
template <class L>
inline void group_line(group_steps<L>& s, uint64_t (&out)[kQuads][kBlocks], int i0)
{
    // Arithmetic shifts here, unlike the divisions of the edges.
    const auto ai = L::template shift_left<kAlphaLift>(L::template shift_right<kBlockShift>(s.da));
    const auto zi = L::template shift_left<kZedeLift>(L::template shift_right<kBlockShift>(s.dz));
    auto a = s.a0;
    auto z = s.z0;
    for (int h = 0; h < kQuads; ++h) {
        typename L::ints x[4];
        for (auto& index : x) {
            index = texel_index_lifted<L>(a, z);
            a = L::add(a, ai);
            z = L::add(z, zi);
        }
        store_quads<L>(&out[h][i0], x[0], x[1], x[2], x[3]);
    }
    s.a0 = L::add(s.a0, s.a0i);
    s.z0 = L::add(s.z0, s.z0i);
    s.da = L::add(s.da, s.dai);
    s.dz = L::add(s.dz, s.dzi);
}

// The texels of line l of the group's blocks, a block line put into one
// vector and written at once: one insertion per pixel instead of a store,
// which bounded this loop. Streaming stores (see refresh_block_rows) need
// line to be 16-byte aligned.
template <class L, bool streaming>
inline void texel_lines(word* line, const word* texels, const uint64_t (&in)[kQuads][kBlocks], int i0)
{
#pragma GCC unroll 8
    for (int b = i0; b < i0 + L::lanes; ++b) {
        const __m128i v0 = insert_quad<0>(_mm_setzero_si128(), texels, in[0][b]);
        const __m128i v1 = insert_quad<1>(v0, texels, in[1][b]);
        auto* const to = reinterpret_cast<__m128i*>(line + kBlock * b);
        if (streaming)
            _mm_stream_si128(to, v1);
        else
            _mm_storeu_si128(to, v1);
    }
}

// Every block of the picture, a group of L::lanes blocks of a block row
// side by side in the lanes. The texels of one block row are looked up
// while the indices of the next are computed, a group's line of each in
// turn: the lookups are loads and insertions, the indices vector
// arithmetic, and the CPU overlaps the two where one pass after the other
// would leave either waiting.
template <class L, bool streaming>
inline void block_rows(word* pixels, const word* texels)
{
    constexpr int kGroups = kBlocks / L::lanes;
    alignas(32) quad_lines quads[2];
    group_steps<L> steps[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        steps[g] = group_start<L>(0, g * L::lanes);
        for (int l = 0; l < kBlock; ++l)
            group_line<L>(steps[g], quads[0][l], g * L::lanes);
    }
    for (int j = 0; j < kBlocks; ++j) {
        const quad_lines& now = quads[j & 1];
        quad_lines& next = quads[(j + 1) & 1];
        word* line = pixels + kLineWords * kBlock * j;
        if (j + 1 < kBlocks) {
            for (int g = 0; g < kGroups; ++g)
                steps[g] = group_start<L>(j + 1, g * L::lanes);
            for (int l = 0; l < kBlock; ++l) {
                line += kLineWords;
                for (int g = 0; g < kGroups; ++g) {
                    texel_lines<L, streaming>(line, texels, now[l], g * L::lanes);
                    group_line<L>(steps[g], next[l], g * L::lanes);
                }
            }
        } else {
            for (int l = 0; l < kBlock; ++l) {
                line += kLineWords;
                for (int g = 0; g < kGroups; ++g)
                    texel_lines<L, streaming>(line, texels, now[l], g * L::lanes);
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
template <class L>
inline void refresh_block_rows(word* pixels, const word* texels)
{
    static_assert(kLineWords * sizeof(word) % 16 == 0, "every line as aligned as the first");
#if defined(__wasm__)
    // WebAssembly stores everything alike: one copy of the code is enough.
    block_rows<L, false>(pixels, texels);
#else
    if (reinterpret_cast<uintptr_t>(pixels) % 16 != 0) {
        block_rows<L, false>(pixels, texels);
        return;
    }
    block_rows<L, true>(pixels, texels);
    _mm_sfence();
#endif
}

}  // namespace tube::detail
