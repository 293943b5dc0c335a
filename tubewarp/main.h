// The tube engine: camera path, grid ray casting and block texturing.
#pragma once

#include <cstdint>

using word = uint16_t;

constexpr int kGrid = 33;  // grid nodes across and down, one every 8 pixels

extern word* texture;               // 128 x 128 texels, row-major
extern float alpha[kGrid][kGrid];   // angle around the tube, 256 units a turn
extern float zede[kGrid][kGrid];    // depth along the tube, 2 texel rows a unit

void do_precalc(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);
void refresh();
