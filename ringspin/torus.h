// The torus engine: the mesh and the frame renderer. refresh reads the
// demo's globals in one place and hands them to the stages
// (torus_stages.h), which read only their arguments. Nothing here touches
// SDL.
#pragma once

#include "canvas.h"
#include "torus_stages.h"

// torus::refresh beside the tube engine's tube::refresh in one program.
namespace torus {

// Fills tore_point3d and tore_triangle, and readies refresh's engine for
// them.
void init_3d();
void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az);
// One frame of the demo into buffer, at the depth of the display, on the
// current CPU path; steps the angles. Returns the part of buffer that it can
// have painted: outside it the buffer holds what it held before.
buffer_region refresh();
// Steps refresh's angles over n frames without drawing them: the next
// refresh draws the frame that n more refreshes would have led to.
void skip_frames(int64_t n);

// The mesh stage: the vertices at rest and the faces, whose corners point
// into turned.
void build_mesh(point3d* rest, triangle* faces, point3d* turned);
void build_tables(const point3d* rest, const triangle* faces, const point3d* turned, mesh_tables& out);

// A renderer: the mesh's tables, the angles of its next frame, the sort's
// memory, and what each stage filled in the last frame.
struct engine {
    mesh_tables mesh;
    turn_angles angles;
    turned_mesh turned;
    shaded_faces shaded;
    depth_order order;
    fill_list list;
    sort_state sort;
    span_records spans;  // the fill's working arrays
};

// e for the demo's mesh, as init_3d built it, at the angles 0.
void start_engine(engine& e);
// refresh's work: a frame of e's mesh at e's angles onto c with the stages
// of k, the turned vertices into points; then e's angles step on.
buffer_region draw_frame(engine& e, const canvas& c, const torus_kernels& k, point3d* points);

// The angles of the frame after one at a.
turn_angles advanced(turn_angles a);

}  // namespace torus
