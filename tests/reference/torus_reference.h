// The torus engine in its straightforward form: mesh, transform, frame
// renderer with the literal exchange sort, and flat filler. Tests and
// benchmarks hold the fast engine against it; nothing here is tuned.
#pragma once

#include "3d.h"

#include <cstdint>

namespace reference {

extern point3d tore_point3d[kVertices];
extern point3d rotated_point3d[kVertices];
extern triangle tore_triangle[kFaces];
extern Ztriangle tore_Ztriangle[kFaces];

void init_3d();
void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az);
void reset_angles();

// One frame into pixels, 320 x 200 of bytes_per_pixel (2 or 4) bytes, lines
// back to back; the caller clears it first. Advances the angles.
void refresh(uint8_t* pixels, int bytes_per_pixel);
// The angles' step at the end of refresh, alone: a frame passed over.
void advance_angles();

// The filler, painting the even lines of one triangle into pixels.
void trifill16(uint8_t* pixels, int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r,
               uint8_t g, uint8_t b);
void trifill32(uint8_t* pixels, int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r,
               uint8_t g, uint8_t b);

}  // namespace reference
