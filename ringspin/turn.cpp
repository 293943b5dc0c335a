// The turn and project stage, the plain way: every vertex turned from its
// rest position by the frame's angles, put on the screen, and keyed.
#include "torus_stages.h"
#include "turn.h"

#include <cstring>

namespace torus {

// The grids' repeats: vertex 0 after the last of each row, row 0 after the
// last row.
void repeat_grid_edges(turned_mesh& out)
{
    for (float* const grid : {out.grid_x, out.grid_y, out.grid_z}) {
        for (int ring = 0; ring < kRings; ++ring) {
            float* const rows = grid + ring * kGridRows * kGridRow;
            for (int j = 0; j < kRingSteps; ++j)
                rows[j * kGridRow + kTubeSteps] = rows[j * kGridRow];
            std::memcpy(rows + kRingSteps * kGridRow, rows, sizeof(float) * kGridRow);
        }
    }
}

void turn_plain(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out)
{
    // One set of angles for the whole frame: the same sines and cosines that
    // rotate3d would compute for each vertex, computed once.
    const turn_terms terms = terms_of(angles.ax, angles.ay, angles.az);
    for (int row = 0; row < kRings * kRingSteps; ++row) {
        for (int i = 0; i < kTubeSteps; ++i) {
            const int v = row * kTubeSteps + i;
            float xx = mesh.rest_x[v];
            float yy = mesh.rest_y[v];
            float zz = mesh.rest_z[v];
            turn(xx, yy, zz, terms);
            points[v] = {xx, yy, zz};
            // A face's key is the depth of its corner a, and the mesh gives
            // faces 2v and 2v + 1 vertex v as that corner.
            out.key[2 * v] = zz;
            out.key[2 * v + 1] = zz;
            out.screen_x[v] = project(xx, kCentreX);
            out.screen_y[v] = project(yy, kCentreY);
            const int at = grid_row_at(row) + i;
            out.grid_x[at] = xx;
            out.grid_y[at] = yy;
            out.grid_z[at] = zz;
        }
    }
    repeat_grid_edges(out);
}

}  // namespace torus
