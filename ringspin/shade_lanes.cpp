// The shade stage a vector of faces at a time, for SSE2 (four faces, which
// WebAssembly runs on its own SIMD) and AVX2 (eight), written once on GCC's
// vector types, whose operators are the plain code's float operations lane
// by lane (separate multiply and subtract, never fused): the same bits.
#include "cpu_path.h"
#include "torus_stages.h"
#include "vector_lanes.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(RT_X86_PATHS)
namespace torus {
namespace {
using floats4 = float __attribute__((vector_size(16)));
#if defined(RT_X86_PATHS)
using floats8 = float __attribute__((vector_size(32)));
#endif

constexpr int kColourBias = 128;

// F is a vector of floats.
template <class F>
using int_lanes = decltype(F{} < F{});  // a comparison's all ones or zero per lane

// True in the lanes whose magnitude is below 2^31, where the conversion
// below is saturate_to_int32's; false for NaN.
template <class F>
__attribute__((always_inline)) inline int_lanes<F> within_int(F n)
{
    using I = int_lanes<F>;
    return reinterpret_cast<F>(reinterpret_cast<I>(n) & 0x7FFFFFFF) < kTwo31;
}

// colour_component of the lanes of n that are within the int range (the
// others give 0 here and are done again by shade_faces).
template <class F>
__attribute__((always_inline)) inline int_lanes<F> colour_lanes(F n, int_lanes<F> within)
{
    using I = int_lanes<F>;
    const I q = __builtin_convertvector(reinterpret_cast<F>(reinterpret_cast<I>(n) & within), I);
    // Division by 4 toward zero: negative values are biased by 3 first.
    const I biased = q + ((q >> 31) & 3);
    return ((biased >> 2) - kColourBias) & 0xFF;
}

// Whether every lane of m, all ones or zero each, is all ones: two lanes
// a 64-bit word.
template <class I>
__attribute__((always_inline)) inline bool every_lane(I m)
{
    uint64_t words[sizeof(I) / sizeof(uint64_t)];
    std::memcpy(words, &m, sizeof m);
    uint64_t all = ~uint64_t{0};
    for (const uint64_t w : words)
        all &= w;
    return all == ~uint64_t{0};
}

// The faces of one kind with corners a, b, c at grid offsets of the same
// lane; results at slot. Returns the lanes whose normals are within the int
// range.
template <class F>
__attribute__((always_inline)) inline int_lanes<F> shade_lanes(const turned_mesh& g, int a, int b, int c, int slot,
                                                               shaded_faces& out)
{
    using I = int_lanes<F>;
    const F cx = load_lanes<F>(g.grid_x + c);
    const F cy = load_lanes<F>(g.grid_y + c);
    const F cz = load_lanes<F>(g.grid_z + c);
    const F tx1 = load_lanes<F>(g.grid_x + a) - cx;
    const F ty1 = load_lanes<F>(g.grid_y + a) - cy;
    const F tz1 = load_lanes<F>(g.grid_z + a) - cz;
    const F tx2 = load_lanes<F>(g.grid_x + b) - cx;
    const F ty2 = load_lanes<F>(g.grid_y + b) - cy;
    const F tz2 = load_lanes<F>(g.grid_z + b) - cz;
    const F nx = ty1 * tz2 - tz1 * ty2;
    const F ny = tz1 * tx2 - tx1 * tz2;
    const F nz = tx1 * ty2 - ty1 * tx2;
    const I drawn = nz > 0.0f;
    store_lanes(out.drawn + slot, drawn & static_cast<int32_t>(kDrawnBytes));
    const I in_x = within_int(nx);
    const I in_y = within_int(ny);
    const I in_z = within_int(nz);
    const I colour = colour_lanes(nx, in_x) | colour_lanes(ny, in_y) << 8 | colour_lanes(nz, in_z) << 16;
    store_lanes(out.colour + slot, colour);
    return in_x & in_y & in_z;
}

// Both faces of vertices (i, j) to (i + lanes - 1, j) from the grid place p
// of (i, j); returns the lanes whose normals are within the int range. The
// faces are as the mesh builds them: a = (i, j), b = (i + 1, j),
// c = (i + 1, j + 1) for the even face; a = (i, j), b = (i + 1, j + 1),
// c = (i, j + 1) for the odd one.
template <class F>
__attribute__((always_inline)) inline int_lanes<F> shade_vertex_lanes(const turned_mesh& g, int p, shaded_faces& out)
{
    const int e = p + 1;         // (i + 1, j)
    const int q = p + kGridRow;  // (i, j + 1)
    const int d = q + 1;         // (i + 1, j + 1)
    return shade_lanes<F>(g, p, e, d, p, out) & shade_lanes<F>(g, p, d, q, kGridSize + p, out);
}

// A row's vertices take whole vectors of F, and the last ones, when F is
// wider, a vector of H, half its width; any others the plain shading.
template <class F, class H = F>
__attribute__((always_inline)) inline void shade_rows(const mesh_tables& mesh, const point3d* points,
                                                      const turned_mesh& g, shaded_faces& out)
{
    constexpr int kLanes = sizeof(F) / sizeof(float);
    constexpr int kWhole = kTubeSteps / kLanes * kLanes;  // vertices in whole vectors of F
    constexpr int kRest = kTubeSteps - kWhole;
    constexpr bool kRestIsH = kRest == int(sizeof(H) / sizeof(float));
    static_assert(kTubeSteps < kGridRow && kGridRow % kLanes == 0, "whole vectors in a row, with room for the repeat");
    for (int k = 0; k < kRings; ++k) {
        for (int j = 0; j < kRingSteps; ++j) {
            const int row = (k * kGridRows + j) * kGridRow;
            int_lanes<F> exact = int_lanes<F>{} - 1;
            for (int i = 0; i < kWhole; i += kLanes)
                exact &= shade_vertex_lanes<F>(g, row + i, out);
            bool all_exact = every_lane(exact);
            if constexpr (kRestIsH) {
                all_exact &= every_lane(shade_vertex_lanes<H>(g, row + kWhole, out));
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

void shade_sse2(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out)
{
    shade_rows<floats4>(mesh, points, turned, out);
}

#if defined(RT_X86_PATHS)
RT_TARGET_AVX2 void shade_avx2(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned,
                               shaded_faces& out)
{
    shade_rows<floats8, floats4>(mesh, points, turned, out);
}
#endif
}  // namespace torus
#endif
