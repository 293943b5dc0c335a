// The tube engine's two stages and what passes between them. rays casts
// the grid's rays and fills the two grids of texture coordinates; blocks
// fills the picture from them, block by block. Each has its plain form
// (rays.cpp, blocks.cpp) and one for each vector path, which give the same
// bits; tube.cpp picks a path's pair for the CPU, reads the system's
// globals and hands the stages what they use. No stage reads a global.
#pragma once

#include "tube.h"

#include <cstdint>

namespace tube::detail {

// The camera of one frame, as do_precalc takes it (tube.h).
struct ray_camera {
    float Xd, Z, dalpha;
    float cx, cy, cz;
    float vx1, vy1, vz1;
    float vx2, vy2, vz2;
};

using node_grid = float[kGrid][kGrid];

// What rays fills, every node of both: the angle around the tube and the
// depth along it of each grid node's hit.
struct node_grids {
    node_grid& alpha;
    node_grid& zede;
};

// The picture's memory: pixel (x, y) is bytes_per_pixel bytes at pixels +
// y * pitch + x * bytes_per_pixel. blocks draws lines 1 to kScreenSide of
// 16-bit pixels into one at least kScreenSide wide and kScreenLines high.
struct canvas {
    uint8_t* pixels;
    int width, height;
    int pitch;  // bytes from one line to the next
    int bytes_per_pixel;
};

using rays_stage = void (*)(const ray_camera& camera, node_grids out);
using blocks_stage = void (*)(const node_grid& alpha, const node_grid& zede, const word* texture,
                              const canvas& out);

void rays_plain(const ray_camera& camera, node_grids out);
void rays_sse2(const ray_camera& camera, node_grids out);
void rays_avx2(const ray_camera& camera, node_grids out);
void rays_avx512(const ray_camera& camera, node_grids out);

void blocks_plain(const node_grid& alpha, const node_grid& zede, const word* texture, const canvas& out);
void blocks_sse2(const node_grid& alpha, const node_grid& zede, const word* texture, const canvas& out);
void blocks_avx2(const node_grid& alpha, const node_grid& zede, const word* texture, const canvas& out);
void blocks_avx512(const node_grid& alpha, const node_grid& zede, const word* texture, const canvas& out);

}  // namespace tube::detail
