// The turn and project stage on the vector paths, written once on the
// shared vector operations (vector_ops.h): the rest positions widened to
// doubles, the same products, sums and roundings to float as the plain turn,
// lane by lane. Included by each width's file under its instructions
// (turn_sse2.cpp: four vertices a step; turn_avx2.cpp: eight;
// turn_avx512.cpp: sixteen).
#pragma once

#include "torus_stages.h"
#include "turn.h"
#include "vector_lanes.h"
#include "vector_sse2.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cstdint>

namespace torus::turning {
namespace {  // each width's file its own copy, built for its instructions
using F4 = vector_types<16>::floats;  // four vertices of a row

// Four points from their coordinates in columns: twelve floats in three
// stores, where four points one by one were twelve single ones.
__attribute__((always_inline)) inline void store_points(point3d* to, F4 x, F4 y, F4 z)
{
    static_assert(sizeof(point3d) == 3 * sizeof(float), "a point is three floats");
    const F4 xy_low = __builtin_shufflevector(x, y, 0, 4, 1, 5);   // x0 y0 x1 y1
    const F4 xy_high = __builtin_shufflevector(x, y, 2, 6, 3, 7);  // x2 y2 x3 y3
    const F4 zx_low = __builtin_shufflevector(z, x, 0, 4, 1, 5);   // z0 x0 z1 x1
    const F4 zx_high = __builtin_shufflevector(z, x, 2, 6, 3, 7);  // z2 x2 z3 x3
    const F4 yz_low = __builtin_shufflevector(y, z, 0, 4, 1, 5);   // y0 z0 y1 z1
    const F4 yz_high = __builtin_shufflevector(y, z, 2, 6, 3, 7);  // y2 z2 y3 z3
    float* const out = &to->x;
    sse2_ops::store(out, __builtin_shufflevector(xy_low, zx_low, 0, 1, 4, 7));        // x0 y0 z0 x1
    sse2_ops::store(out + 4, __builtin_shufflevector(yz_low, xy_high, 2, 3, 4, 5));   // y1 z1 x2 y2
    sse2_ops::store(out + 8, __builtin_shufflevector(zx_high, yz_high, 0, 3, 6, 7));  // z2 x3 y3 z3
}

// A width's own instructions, which the shared sets lack: with AVX2 a half
// of V's doubles is four, with AVX-512 eight, loaded from as many floats and
// stored as as many floats at once, and rounded to float and widened again
// by itself, where V's conversions join two halves into a vector of floats
// and split it again (two shuffles on the turn's chain each time), and
// GCC's own conversions of a half take it apart. With SSE2 a half is two
// doubles, and V's conversions are these.
template <class V>
using half_of_doubles = decltype(V::doubles::low);
template <class V>
constexpr int kHalfLanes = int(sizeof(half_of_doubles<V>) / sizeof(double));
#if defined(__x86_64__)  // in the files built for AVX2 or AVX-512
// Floats to doubles, or doubles to floats, a half at a time.
template <class T>
__attribute__((always_inline)) inline auto converted(T v)
{
    constexpr bool kFloats = sizeof(v[0]) == sizeof(float);
    if constexpr (kFloats && sizeof(T) == 16)
        return _mm256_cvtps_pd(__m128(v));
    else if constexpr (kFloats)
        return _mm512_cvtps_pd(__m256(v));
    else if constexpr (sizeof(T) == 32)
        return _mm256_cvtpd_ps(__m256d(v));
    else
        return _mm512_cvtpd_ps(__m512d(v));
}
#endif

template <class V>
__attribute__((always_inline)) inline typename V::doubles loaded_doubles(const float* p)
{
    using H = half_of_doubles<V>;
    if constexpr (sizeof(H) == 16) {
        return V::to_doubles(V::load_aligned(p));
    } else {
#if defined(__x86_64__)
        using F = typename vector_types<int(sizeof(H)) / 2>::floats;
        return {H(converted(load_lanes<F>(p))), H(converted(load_lanes<F>(p + kHalfLanes<V>)))};
#endif
    }
}
template <class V>
__attribute__((always_inline)) inline void store_floats(float* p, typename V::doubles d)
{
    if constexpr (sizeof(half_of_doubles<V>) == 16) {
        V::store_aligned(p, V::to_floats(d));
    } else {
#if defined(__x86_64__)
        store_lanes(p, converted(d.low));
        store_lanes(p + kHalfLanes<V>, converted(d.high));
#endif
    }
}
template <class V>
__attribute__((always_inline)) inline typename V::doubles rounded_to_float(typename V::doubles d)
{
    using H = half_of_doubles<V>;
    if constexpr (sizeof(H) == 16) {
        return {H(_mm_cvtps_pd(_mm_cvtpd_ps(__m128d(d.low)))), H(_mm_cvtps_pd(_mm_cvtpd_ps(__m128d(d.high))))};
    } else {
#if defined(__x86_64__)
        return {H(converted(converted(d.low))), H(converted(converted(d.high)))};
#endif
    }
}

// V is a width's set of operations.
//
// Two passes. The turn alone first, V::lanes vertices a step in the order of
// tore_point3d: each step is one long chain of dependent products, sums and
// roundings, and short steps let the CPU run many of them at once. Then,
// four vertices of a row at a time, everything else from the turned
// coordinates: the grids, the keys, the screen corners and the points.
template <class V>
__attribute__((always_inline)) inline void turn_rows(const mesh_tables& mesh, turn_angles angles, point3d* points,
                                                     turned_mesh& out)
{
    using D = typename V::doubles;
    if constexpr (kTubeSteps % 4 != 0) {
        turn_plain(mesh, angles, points, out);  // rows of whole steps of four only
        return;
    }
    static_assert(kPaddedVertices % V::lanes == 0, "whole steps over the padded rest positions");
    const turn_terms t = terms_of(angles.ax, angles.ay, angles.az);
    const auto both = [](double v) { return D{decltype(D::low){} + v, decltype(D::high){} + v}; };
    const D cz = both(t.cz), sz = both(t.sz);
    const D cy = both(t.cy), sy = both(t.sy);
    const D cx = both(t.cx), sx = both(t.sx);
    alignas(32) float turned_x[kPaddedVertices];
    alignas(32) float turned_y[kPaddedVertices];
    alignas(32) float turned_z[kPaddedVertices];
    for (int v = 0; v < kPaddedVertices; v += V::lanes) {
        const D x = loaded_doubles<V>(mesh.rest_x + v);
        const D y = loaded_doubles<V>(mesh.rest_y + v);
        const D z = loaded_doubles<V>(mesh.rest_z + v);
        const D x1 = rounded_to_float<V>(x * cz + y * sz);
        const D y1 = rounded_to_float<V>(x * sz - y * cz);
        const D x2 = x1 * cy + z * sy;
        const D z1 = rounded_to_float<V>(x1 * sy - z * cy);
        const D z2 = z1 * cx + y1 * sx;
        const D y2 = z1 * sx - y1 * cx;
        store_floats<V>(turned_x + v, x2);
        store_floats<V>(turned_y + v, y2);
        store_floats<V>(turned_z + v, z2);
    }
    using S = sse2_ops;  // four lanes, at any width
    unsigned in_range = 0xF;
    for (int row = 0; row < kRings * kRingSteps; ++row) {
        for (int i = 0; i < kTubeSteps; i += 4) {
            const int v = row * kTubeSteps + i;
            const int at = grid_row_at(row) + i;
            const F4 xf = S::load_aligned(turned_x + v);
            const F4 yf = S::load_aligned(turned_y + v);
            const F4 zf = S::load_aligned(turned_z + v);
            S::store(out.grid_x + at, xf);
            S::store(out.grid_y + at, yf);
            S::store(out.grid_z + at, zf);
            // Each depth twice: the keys of the vertex's two faces.
            S::store(out.key + 2 * v, __builtin_shufflevector(zf, zf, 0, 0, 1, 1));
            S::store(out.key + 2 * v + 4, __builtin_shufflevector(zf, zf, 2, 2, 3, 3));
            // The truncating conversion is project's wherever |v| < 2^31,
            // and the vertices stay within some hundred units of the centre.
            const F4 limit = S::fset1(kTwo31);
            in_range &= S::bits(S::less(S::abs(xf), limit)) & S::bits(S::less(S::abs(yf), limit));
            S::store_aligned(out.screen_x + v, S::add(S::truncate(xf), S::iset1(kCentreX)));
            S::store_aligned(out.screen_y + v, S::add(S::truncate(yf), S::iset1(kCentreY)));
            store_points(points + v, xf, yf, zf);
        }
    }
    // Beyond the int range the conversion is not project's: those corners
    // again, the plain way. No frame of the rings comes near it.
    if (in_range != 0xF) {
        for (int v = 0; v < kVertices; ++v) {
            out.screen_x[v] = project(points[v].x, kCentreX);
            out.screen_y[v] = project(points[v].y, kCentreY);
        }
    }
    repeat_grid_edges(out);
}
}  // namespace
}  // namespace torus::turning
