// The fill list stage with AVX2: the screen corners of each vertex's two
// faces gathered once as a quad, and the list written a vertex's two faces
// at a time, a face an aligned vector.
#include "torus_stages.h"

#if defined(__x86_64__)
#include "vector_avx2.h"

#include <cstddef>

// Everything below may use AVX2; the headers above keep their own target.
#pragma GCC push_options
#pragma GCC target("avx2")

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
using V = avx2_ops;
using ints = V::ints;

void write_corner_quads(const turned_mesh& g, corner_quads& quad)
{
    static_assert(kGridRow % V::lanes == 0, "whole vectors in a row");
    const ints centre_x = V::iset1(kCentreX);
    const ints centre_y = V::iset1(kCentreY);
    for (int ring = 0; ring < kRings; ++ring) {
        for (int j = 0; j < kRingSteps; ++j) {
            for (int i = 0; i < kTubeSteps; i += V::lanes) {
                const int p = (ring * kGridRows + j) * kGridRow + i;
                const int corners[4] = {p, p + 1, p + kGridRow + 1, p + kGridRow};
                ints rows[8];
                for (int c = 0; c < 4; ++c) {
                    rows[2 * c] = V::add(V::truncate(V::load(g.grid_x + corners[c])), centre_x);
                    rows[2 * c + 1] = V::add(V::truncate(V::load(g.grid_y + corners[c])), centre_y);
                }
                V::transpose(rows);
                for (int v = 0; v < V::lanes; ++v)
                    V::store_aligned(quad[p + v], rows[v]);
            }
        }
    }
}

// Word 6 of an entry, the colour's, from colour; the others from corners.
__attribute__((always_inline)) inline ints with_colour(ints corners, uint32_t colour)
{
    const V::mask colour_word{0, 0, 0, 0, 0, 0, -1, 0};
    return V::select(colour_word, V::iset1(static_cast<int32_t>(colour)), corners);
}

// Far beyond the screen, a corner's conversion in the quads is not
// project's (see turn_avx2); inside this box it is.
constexpr int32_t kQuadLimit = 1 << 30;
}  // namespace

// Every entry is written and only the drawn ones kept (see list_plain).
// The faces must stand in pairs, each vertex's even face, then its odd one,
// as every frame of the rings has them; other orders take the plain list.
void list_avx2(const mesh_tables& mesh, const turned_mesh& turned, const shaded_faces& shaded,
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
    uint8_t* const first = reinterpret_cast<uint8_t*>(out.faces);
    uint8_t* end = first;
    for (int n = 0; n < kFaces; n += 2) {
        const int at = mesh.shade_slot[order.face[n]];  // the even face's: the vertex's grid place
        const ints q = V::load_aligned(quad[at]);
        const ints odd_corners = __builtin_shufflevector(q, q, 0, 1, 4, 5, 6, 7, 6, 7);
        V::store_aligned(end, with_colour(q, shaded.colour[at]));
        end += shaded.drawn[at];
        V::store_aligned(end, with_colour(odd_corners, shaded.colour[kGridSize + at]));
        end += shaded.drawn[kGridSize + at];
    }
    out.count = static_cast<int>((end - first) / kDrawnBytes);
    out.box = box;
}

}  // namespace torus

#pragma GCC pop_options
#endif  // __x86_64__
