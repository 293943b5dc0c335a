// The shade stage a vector of faces at a time, written once on the shared
// vector operations (vector_ops.h) for every width: each operation is the
// plain code's float operation lane by lane (separate multiply and
// subtract, never fused), so the bits are the same. Included by each
// width's file, under its instructions (shade_sse2.cpp, shade_avx2.cpp,
// shade_avx512.cpp).
#pragma once

#include "torus_stages.h"

#include <cstdint>

namespace torus::shading {
namespace {  // each width's file its own copy, built for its instructions
constexpr int kColourBias = 128;

// The lanes whose magnitude is below 2^31, where the conversion below is
// saturate_to_int32's; not NaN.
template <class V>
__attribute__((always_inline)) inline typename V::mask within_int(typename V::floats n)
{
    return V::less(V::abs(n), V::fset1(kTwo31));
}

// colour_component of the lanes of n that are within the int range (the
// others give 0 here and are done again by shade_faces).
template <class V>
__attribute__((always_inline)) inline typename V::ints colour_lanes(typename V::floats n, typename V::mask within)
{
    const typename V::ints q = V::truncate(V::keep(within, n));
    // Division by 4 toward zero: negative values are biased by 3 first.
    const typename V::ints biased = V::add(q, V::bits_and(V::template shift_right<31>(q), V::iset1(3)));
    return V::bits_and(V::sub(V::template shift_right<2>(biased), V::iset1(kColourBias)), V::iset1(0xFF));
}

// The faces of one kind with corners a, b, c at grid offsets of the same
// lane; results at slot. Returns the lanes whose normals are within the int
// range, as bits.
template <class V>
__attribute__((always_inline)) inline unsigned shade_lanes(const turned_mesh& g, int a, int b, int c, int slot,
                                                           shaded_faces& out)
{
    using F = typename V::floats;
    using M = typename V::mask;
    const F cx = V::load(g.grid_x + c);
    const F cy = V::load(g.grid_y + c);
    const F cz = V::load(g.grid_z + c);
    const F tx1 = V::sub(V::load(g.grid_x + a), cx);
    const F ty1 = V::sub(V::load(g.grid_y + a), cy);
    const F tz1 = V::sub(V::load(g.grid_z + a), cz);
    const F tx2 = V::sub(V::load(g.grid_x + b), cx);
    const F ty2 = V::sub(V::load(g.grid_y + b), cy);
    const F tz2 = V::sub(V::load(g.grid_z + b), cz);
    const F nx = V::sub(V::mul(ty1, tz2), V::mul(tz1, ty2));
    const F ny = V::sub(V::mul(tz1, tx2), V::mul(tx1, tz2));
    const F nz = V::sub(V::mul(tx1, ty2), V::mul(ty1, tx2));
    const M drawn = V::less(V::fset1(0.0f), nz);
    V::store(out.drawn + slot, V::keep(drawn, V::iset1(static_cast<int32_t>(kDrawnBytes))));
    const M in_x = within_int<V>(nx);
    const M in_y = within_int<V>(ny);
    const M in_z = within_int<V>(nz);
    const typename V::ints colour =
        V::bits_or(V::bits_or(colour_lanes<V>(nx, in_x), V::template shift_left<8>(colour_lanes<V>(ny, in_y))),
                   V::template shift_left<16>(colour_lanes<V>(nz, in_z)));
    V::store(out.colour + slot, colour);
    return V::bits(V::both(V::both(in_x, in_y), in_z));
}

// Both faces of vertices (i, j) to (i + lanes - 1, j) from the grid place p
// of (i, j); returns whether the normals of the first `used` lanes are
// within the int range (the others shade the row's padding). The faces are
// as the mesh builds them: a = (i, j), b = (i + 1, j), c = (i + 1, j + 1)
// for the even face; a = (i, j), b = (i + 1, j + 1), c = (i, j + 1) for the
// odd one.
template <class V, int used = V::lanes>
__attribute__((always_inline)) inline bool shade_vertex_lanes(const turned_mesh& g, int p, shaded_faces& out)
{
    constexpr unsigned kUsed = (1u << used) - 1;
    const int e = p + 1;         // (i + 1, j)
    const int q = p + kGridRow;  // (i, j + 1)
    const int d = q + 1;         // (i + 1, j + 1)
    return (shade_lanes<V>(g, p, e, d, p, out) & shade_lanes<V>(g, p, d, q, kGridSize + p, out) & kUsed) == kUsed;
}

// A row's vertices take whole vectors of V, and the last ones, when V is
// wider, a vector of H, half its width; any others the plain shading. A V
// as wide as a row takes the whole row, padding and all.
template <class V, class H = V>
__attribute__((always_inline)) inline void shade_rows(const mesh_tables& mesh, const point3d* points,
                                                      const turned_mesh& g, shaded_faces& out)
{
    constexpr bool kRowAVector = V::lanes == kGridRow;
    constexpr int kWhole = kRowAVector ? kTubeSteps : kTubeSteps / V::lanes * V::lanes;  // vertices V shades
    constexpr int kRest = kTubeSteps - kWhole;
    static_assert(kTubeSteps < kGridRow && kGridRow % V::lanes == 0, "whole vectors in a row, with room for the repeat");
    for (int k = 0; k < kRings; ++k) {
        for (int j = 0; j < kRingSteps; ++j) {
            const int row = (k * kGridRows + j) * kGridRow;
            bool all_exact = true;
            if constexpr (kRowAVector) {
                all_exact = shade_vertex_lanes<V, kTubeSteps>(g, row, out);
            } else {
                for (int i = 0; i < kWhole; i += V::lanes)
                    all_exact &= shade_vertex_lanes<V>(g, row + i, out);
            }
            if constexpr (kRest == H::lanes) {
                all_exact &= shade_vertex_lanes<H>(g, row + kWhole, out);
            } else if constexpr (kRest > 0) {
                const int first = 2 * vertex_index(k, j, kWhole);
                shade_faces(mesh, points, first, first + 2 * kRest, out);
            }
            if (!all_exact) {
                const int first = 2 * vertex_index(k, j, 0);
                shade_faces(mesh, points, first, first + 2 * kTubeSteps, out);
            }
        }
    }
}
}  // namespace
}  // namespace torus::shading
