// The tube engine in its plain form, kept for the tests and the benchmark:
// the ray casting and the block texturing, which the engine rewrites for
// speed, with grids of its own and drawing into a surface it is given. It
// changes only where the arithmetic does (the fixed-point conversion wraps),
// never for speed. The camera has no faster form: its tests hold it against
// recorded values.
#pragma once

#include <cstdint>

namespace reference {

constexpr int kGrid = 33;
constexpr int kBlock = 8;
constexpr int kBlocks = kGrid - 1;
constexpr int kScreenSide = kBlocks * kBlock;

extern float alpha[kGrid][kGrid];
extern float zede[kGrid][kGrid];

void do_precalc(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);

// Writes lines 1 to 256 of surface (lines of 256 pixels) from the grids.
void refresh(uint16_t* surface, const uint16_t* texture);

}  // namespace reference
