// The torus engine: mesh construction, the three-angle transform and the
// frame renderer. Nothing here touches SDL; pixels reach buffer via trifill.
#pragma once

#include "trifill.h"

#include <cstdint>

// torus::refresh beside the tube engine's tube::refresh in one program.
namespace torus {

void init_3d();
void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az);
void refresh();
// The part of buffer that the last refresh can have painted: outside it the
// buffer holds what it held before. The whole buffer before the first.
buffer_region drawn_region();

// One colour component from one normal component: truncated to int, divided
// by 4 (truncating), minus 128, low 8 bits.
uint8_t colour_component(float n);

// Puts the renderer's angles back to 0, as before the first frame (tests).
void reset_angles();
// The renderer's angles, in radians, for tests that start a run elsewhere.
struct turn_angles {
    float ax, ay, az;
};
void set_angles(float ax, float ay, float az);
turn_angles current_angles();

// refresh's stages, in its order, for benchmarks: turn every vertex, key and
// order the faces, draw those facing the viewer, step the angles.
void turn_vertices();
void order_faces();
void draw_faces();
void advance_angles();

}  // namespace torus
