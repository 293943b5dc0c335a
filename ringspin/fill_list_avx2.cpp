// The fill list stage with AVX2: the screen corners of each vertex's two
// faces gathered once as a quad, and the list written a vertex's two faces
// at a time, a face an aligned vector.
#include "torus_stages.h"

#if defined(RT_X86_PATHS)
#include "transpose_avx2.h"

#include <immintrin.h>

#include <cstddef>

namespace torus {
namespace {
// Per grid place (k, j, i), the screen corners of vertex (i, j)'s two faces:
// (i, j), (i + 1, j), (i + 1, j + 1) and (i, j + 1), x then y each. The even
// face's corners are the first three, the odd face's the first, third and
// fourth.
using corner_quads = int32_t[kGridSize][8];

// The quads from the grids with their repeats, eight vertices of a row at a
// time: the four corners' projections as rows, turned into a quad a lane.
// The lanes past a row's last vertex fill places that nothing reads.
RT_AVX2_INLINE void write_corner_quads(const turned_mesh& g, corner_quads& quad)
{
    static_assert(kGridRow % 8 == 0, "whole vectors in a row");
    const __m256i centre_x = _mm256_set1_epi32(kCentreX);
    const __m256i centre_y = _mm256_set1_epi32(kCentreY);
    for (int ring = 0; ring < kRings; ++ring) {
        for (int j = 0; j < kRingSteps; ++j) {
            for (int i = 0; i < kTubeSteps; i += 8) {
                const int p = (ring * kGridRows + j) * kGridRow + i;
                const int corners[4] = {p, p + 1, p + kGridRow + 1, p + kGridRow};
                __m256i rows[8];
                for (int c = 0; c < 4; ++c) {
                    rows[2 * c] = _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_loadu_ps(g.grid_x + corners[c])), centre_x);
                    rows[2 * c + 1] =
                        _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_loadu_ps(g.grid_y + corners[c])), centre_y);
                }
                transpose_8x8(rows);
                for (int v = 0; v < 8; ++v)
                    _mm256_store_si256(reinterpret_cast<__m256i*>(quad[p + v]), rows[v]);
            }
        }
    }
}

// The colour of the face at a shading slot in every lane.
RT_AVX2_INLINE __m256i colour_lane(const shaded_faces& shaded, int slot)
{
    return _mm256_set1_epi32(static_cast<int32_t>(shaded.colour[slot]));
}

// Far beyond the screen, a corner's conversion in the quads is not
// project's (see turn_avx2); inside this box it is.
constexpr int32_t kQuadLimit = 1 << 30;
}  // namespace

// Every entry is written and only the drawn ones kept (see list_plain).
// The faces must stand in pairs, each vertex's even face, then its odd one,
// as every frame of the rings has them; other orders take the plain list.
RT_TARGET_AVX2 void list_avx2(const mesh_tables& mesh, const turned_mesh& turned, const shaded_faces& shaded,
                              const depth_order& order, fill_list& out)
{
    static_assert(sizeof(flat_triangle) == 32 && offsetof(flat_triangle, r) == 24,
                  "an entry is six corner words and the colour's bytes");
    const corner_box box = box_of_corners(turned);
    if (!order.pairs || box.x0 < -kQuadLimit || box.x1 > kQuadLimit || box.y0 < -kQuadLimit ||
        box.y1 > kQuadLimit) {
        list_plain(mesh, turned, shaded, order, out);
        return;
    }
    alignas(32) corner_quads quad;
    write_corner_quads(turned, quad);
    const __m256i odd_corners = _mm256_setr_epi32(0, 1, 4, 5, 6, 7, 6, 7);
    uint8_t* const first = reinterpret_cast<uint8_t*>(out.faces);
    uint8_t* end = first;
    for (int n = 0; n < kFaces; n += 2) {
        const int at = mesh.shade_slot[order.face[n]];  // the even face's: the vertex's grid place
        const __m256i q = _mm256_load_si256(reinterpret_cast<const __m256i*>(quad[at]));
        const __m256i even = _mm256_blend_epi32(q, colour_lane(shaded, at), 0x40);
        const __m256i odd = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(q, odd_corners),
                                               colour_lane(shaded, kGridSize + at), 0x40);
        _mm256_store_si256(reinterpret_cast<__m256i*>(end), even);
        end += shaded.drawn[at];
        _mm256_store_si256(reinterpret_cast<__m256i*>(end), odd);
        end += shaded.drawn[kGridSize + at];
    }
    out.count = static_cast<int>((end - first) / kDrawnBytes);
    out.box = box;
}

}  // namespace torus
#endif  // RT_X86_PATHS
