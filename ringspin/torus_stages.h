// The torus engine's stages in frame order (turn and project, shade, order,
// fill list, fill), the data each one fills, and the one table that picks
// each stage's code for the CPU path. A stage reads only its arguments.
#pragma once

#include "3d.h"
#include "canvas.h"
#include "cpu_path.h"
#include "trifill.h"
#include "zsort.h"

#include <algorithm>
#include <cstdint>

namespace torus {

static_assert(kFaces <= 0x10000, "a face's number fits 16 bits");

struct turn_angles {
    float ax, ay, az;  // radians
};

// The turned vertices as a grid for the vector code: per ring, rows j of the
// x, y or z of vertices i, each row padded to kGridRow with vertex 0 repeated
// after the last, and row 0 repeated after the last row. A face's four
// corners (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1) are then at the same
// place of four plain loads. Rows are whole vectors of eight.
constexpr int kGridRow = (kTubeSteps + 1 + 7) / 8 * 8;
constexpr int kGridRows = kRingSteps + 1;
constexpr int kGridSize = kRings * kGridRows * kGridRow;
static_assert(2 * kGridSize <= 0x10000, "a shading slot fits 16 bits");

// The number of vertex (k, j, i) in tore_point3d.
constexpr int vertex_index(int k, int j, int i)
{
    return kRingSteps * kTubeSteps * k + kTubeSteps * j + i;
}
// Where the grids hold vertex row k * kRingSteps + j (row j of ring k).
constexpr int grid_row_at(int row)
{
    return (row + row / kRingSteps * (kGridRows - kRingSteps)) * kGridRow;
}

// The vertices in whole vectors of eight, the last ones padding.
constexpr int kPaddedVertices = (kVertices + 7) / 8 * 8;

// The mesh as the stages read it, built once from tore_point3d and
// tore_triangle (build_tables).
struct mesh_tables {
    // The rest positions as three rows, for turning vertices side by side;
    // the padding is zero.
    alignas(32) float rest_x[kPaddedVertices];
    alignas(32) float rest_y[kPaddedVertices];
    alignas(32) float rest_z[kPaddedVertices];
    // Each face's corners as vertex numbers: plain indices instead of
    // pointer differences every frame.
    alignas(32) int32_t corner_a[kFaces];
    alignas(32) int32_t corner_b[kFaces];
    alignas(32) int32_t corner_c[kFaces];
    // Per face its place in the shading's results: the two faces of vertex
    // (k, j, i) go to grid place (k, j, i) of the even and the odd half.
    uint16_t shade_slot[kFaces];
    uint16_t mesh_order[kFaces];  // 0, 1, 2, ...: the faces before the sort
};

// What the turn fills besides the turned points themselves: every face's
// depth key (the z of its corner a), every vertex's screen corner, and the
// turned vertices as the grid above.
struct turned_mesh {
    alignas(32) float key[kFaces];
    alignas(32) int32_t screen_x[kVertices];
    alignas(32) int32_t screen_y[kVertices];
    alignas(32) float grid_x[kGridSize + kGridRow];  // the extra row is read past the last, never used
    alignas(32) float grid_y[kGridSize + kGridRow];
    alignas(32) float grid_z[kGridSize + kGridRow];
};

// A drawn face's place in the fill list, in bytes: what a face adds to the
// list's end, nothing when it is not drawn.
constexpr uint32_t kDrawnBytes = sizeof(flat_triangle);

// Per face, at its shading slot: whether it is turned to the viewer
// (kDrawnBytes, or 0) and its colour (red, green and blue in the low three
// bytes). The slots of the grid's padding hold values nothing reads.
struct shaded_faces {
    alignas(32) uint32_t drawn[2 * kGridSize];
    alignas(32) uint32_t colour[2 * kGridSize];
};

// The faces far to near with their keys, as the literal exchange sort leaves
// them. pairs: each vertex's two faces stand side by side, the even one first
// (as every frame of the rings has them; see exchange_sort).
struct depth_order {
    float key[kFaces];
    uint16_t face[kFaces];
    bool pairs;
};

// Where the screen corners lie: the columns and lines from the first to the
// last that hold one, corners included.
struct corner_box {
    int32_t x0, x1, y0, y1;
};

// The drawn faces in drawing order, as the filler takes them, and the box of
// all screen corners (the faces not drawn only widen it a little).
struct fill_list {
    alignas(32) flat_triangle faces[kFaces];
    int count;
    corner_box box;
};

// The box of the screen corners. Inlined into each path's own copy: with
// AVX2 the compiler takes eight vertices a step, with SSE2's lack of a
// minimum four and a select.
__attribute__((always_inline)) inline corner_box box_of_corners(const turned_mesh& turned)
{
    corner_box box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (int v = 0; v < kVertices; ++v) {
        box.x0 = std::min(box.x0, turned.screen_x[v]);
        box.x1 = std::max(box.x1, turned.screen_x[v]);
        box.y0 = std::min(box.y0, turned.screen_y[v]);
        box.y1 = std::max(box.y1, turned.screen_y[v]);
    }
    return box;
}

// The grids' repeats (see kGridRow), once a turn has filled their rows.
void repeat_grid_edges(turned_mesh& out);

// The stages' signatures. The turned points go to points (rotated_point3d
// in the demo), in the order of tore_point3d.
using turn_fn = void (*)(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out);
using shade_fn = void (*)(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned,
                          shaded_faces& out);
using list_fn = void (*)(const mesh_tables& mesh, const turned_mesh& turned, const shaded_faces& shaded,
                         const depth_order& order, fill_list& out);

// Each stage's code on one CPU path.
struct torus_kernels {
    turn_fn turn;
    shade_fn shade;
    sort_kernels sort;
    list_fn list;
    fill_kernels fill;
};
const torus_kernels& kernels_for(cpu_path path);

// The stages' plain forms, the scalar path: the yardstick of the others.
void turn_plain(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out);
void shade_plain(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out);
void list_plain(const mesh_tables& mesh, const turned_mesh& turned, const shaded_faces& shaded,
                const depth_order& order, fill_list& out);
// Their vector forms, each in its file.
void turn_sse2(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out);
void shade_sse2(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out);
void turn_avx2(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out);
void shade_avx2(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out);
void list_avx2(const mesh_tables& mesh, const turned_mesh& turned, const shaded_faces& shaded,
               const depth_order& order, fill_list& out);
void turn_avx512(const mesh_tables& mesh, turn_angles angles, point3d* points, turned_mesh& out);
void shade_avx512(const mesh_tables& mesh, const point3d* points, const turned_mesh& turned, shaded_faces& out);

// The order stage, the same on every path but for the sort's kernels.
void order_faces(const sort_kernels& sort, sort_state& state, const mesh_tables& mesh, const turned_mesh& turned,
                 depth_order& out);

// An order as tore_Ztriangle holds it: each entry's face, in faces, and its
// key. Not part of a frame; tests compare orders in this form.
void list_by_depth(const depth_order& order, triangle* faces, Ztriangle* out);

// Normals, culling and colours of faces first..last-1 in mesh order, the
// plain way: the vector forms' fallback for normals beyond the int range.
void shade_faces(const mesh_tables& mesh, const point3d* points, int first, int last, shaded_faces& out);

// One colour component from one normal component: truncated to int, divided
// by 4 (truncating), minus 128, low 8 bits.
uint8_t colour_component(float n);

constexpr int kCentreX = kBufferWidth / 2;   // 160
constexpr int kCentreY = kBufferHeight / 2;  // 100

}  // namespace torus
