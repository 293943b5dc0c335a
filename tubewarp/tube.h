// The tube engine: the grids of texture coordinates that the ray caster fills
// and the block texturer reads, and the texture they index.
#pragma once

#include "data_formats.h"

#include <cstdint>

// tube::refresh beside the torus engine's torus::refresh in one program.
namespace tube {

using word = uint16_t;

constexpr int kGrid = 33;          // grid nodes across and down, one every 8 pixels
constexpr int kBlock = 8;          // pixels between grid nodes, each way
constexpr int kBlocks = kGrid - 1; // blocks across and down
constexpr int kScreenSide = kBlocks * kBlock;  // 256: picture width and height
constexpr int kScreenLines = kScreenSide + 1;  // line 0 is never drawn
constexpr int kTexels = kTextureSide * kTextureSide;
constexpr int kTextureBytes = kTexels * 2;     // 32768 bytes in texture.data

extern word* texture;                 // 128 x 128 texels, row-major: 128*v + u
extern float (&alpha)[kGrid][kGrid];  // angle around the tube, 256 units a turn
extern float (&zede)[kGrid][kGrid];   // depth along the tube, 2 texel rows a unit

// The grids lie in one block between guard bands (grids.cpp): before alpha,
// between alpha and zede, after zede. A vector path that writes a group past
// a grid's end lands in a band, where the tests look for it.
constexpr int kGuardBands = 3;
constexpr int kGuardFloats = 16;  // a group of the widest path's lanes
float* guard_band(int band);      // kGuardFloats floats, band 0 to 2

// Casts the grid's rays from the eye at (Xd, 0) and fills alpha and zede.
// c is the direction at the grid's reference point, V1 and V2 span the grid.
void do_precalc(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);

// Draws lines 1 to 256 of buffer (lines of 256 16-bit pixels) from the grids.
void refresh();

}  // namespace tube
