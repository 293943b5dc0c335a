// The fill list stage, the plain way: the faces turned to the viewer in
// depth order, with their screen corners and colours, as the filler takes
// them, and the box of all corners.
#include "torus_stages.h"

namespace torus {

// The drawn faces in depth order first, then their corners and colours.
// Every face is written and only the drawn ones kept, since whether a face
// in depth order is drawn follows no pattern and a branch on it would be
// mispredicted half the time.
void list_plain(const mesh_tables& mesh, const turned_mesh& turned, const shaded_faces& shaded,
                const depth_order& order, fill_list& out)
{
    uint16_t drawn_faces[kFaces];
    int drawn = 0;
    for (int n = 0; n < kFaces; ++n) {
        const int f = order.face[n];
        drawn_faces[drawn] = static_cast<uint16_t>(f);
        drawn += static_cast<int>(shaded.drawn[mesh.shade_slot[f]] / kDrawnBytes);
    }
    for (int n = 0; n < drawn; ++n) {
        const int f = drawn_faces[n];
        const int a = mesh.corner_a[f];
        const int b = mesh.corner_b[f];
        const int c = mesh.corner_c[f];
        const uint32_t colour = shaded.colour[mesh.shade_slot[f]];
        out.faces[n] = {turned.screen_x[a], turned.screen_y[a], turned.screen_x[b], turned.screen_y[b],
                        turned.screen_x[c], turned.screen_y[c], static_cast<uint8_t>(colour),
                        static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16)};
    }
    out.count = drawn;
    out.box = box_of_corners(turned);
}

}  // namespace torus
