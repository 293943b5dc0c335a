// The shade stage, the plain way: each face's normal from its turned
// corners, whether it looks at the viewer, and its colour.
#include "torus_stages.h"

namespace torus {

uint8_t colour_component(float n)
{
    constexpr int kColourDivisor = 4;
    constexpr int kColourBias = 128;
    const int q = saturate_to_int32(n);
    // Division truncates toward zero (not a shift), and the result wraps to 8 bits.
    return static_cast<uint8_t>(q / kColourDivisor - kColourBias);
}

// They depend on the turned corners only, not on the drawing order.
void shade_faces(const mesh_tables& mesh, const point3d* points, int first, int last, shaded_faces& out)
{
    for (int f = first; f < last; ++f) {
        const point3d& a = points[mesh.corner_a[f]];
        const point3d& b = points[mesh.corner_b[f]];
        const point3d& c = points[mesh.corner_c[f]];
        const float tx1 = a.x - c.x;
        const float ty1 = a.y - c.y;
        const float tz1 = a.z - c.z;
        const float tx2 = b.x - c.x;
        const float ty2 = b.y - c.y;
        const float tz2 = b.z - c.z;
        // Each product is rounded to float before the difference.
        const float nx = ty1 * tz2 - tz1 * ty2;
        const float ny = tz1 * tx2 - tx1 * tz2;
        const float nz = tx1 * ty2 - ty1 * tx2;
        const int slot = mesh.shade_slot[f];
        out.drawn[slot] = nz > 0 ? kDrawnBytes : 0u;
        out.colour[slot] = uint32_t{colour_component(nx)} | uint32_t{colour_component(ny)} << 8 |
                           uint32_t{colour_component(nz)} << 16;
    }
}

void shade_plain(const mesh_tables& mesh, const point3d* points, const turned_mesh&, shaded_faces& out)
{
    shade_faces(mesh, points, 0, kFaces, out);
}

}  // namespace torus
