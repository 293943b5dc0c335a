// The ray stage's geometry, shared by its plain form (rays.cpp) and its
// vector form (rays_vector.h): where the rays start from and how they step
// from node to node, and what a ray along the axis gives.
#pragma once

#include "node_alpha.h"
#include "stages.h"

namespace tube::detail {

constexpr float kColumnStep = 0.03125f;    // V1 / 32 between grid columns
constexpr float kRowScale = 1.0f / 256.0f; // k = (j - 16) * 8 pixels, 256 to one V2
constexpr float kOffsetScale = 4.0f;       // b = c - 4 * s / 256
constexpr int kCentreRow = (kGrid - 1) / 2;
constexpr double kMinPrec1 = 0.00001;      // below it the ray runs along the axis
constexpr float kAxisAlpha = 0.0f;
constexpr float kAxisZede = 1000.0f;
constexpr float kZedePerRadius = 8.0f;
constexpr int kNodes = kGrid * kGrid;

// Where the rays start from, in single precision: the step s = V1 / 32 from
// one column to the next, b = c - V1 / 2048, and Xd^2 - 1.
struct ray_start {
    float sx, sy, sz;
    float bx, by, bz;
    float prec3;
};

inline ray_start start_rays(const ray_camera& c)
{
    ray_start r;
    r.sx = c.vx1 * kColumnStep;
    r.sy = c.vy1 * kColumnStep;
    r.sz = c.vz1 * kColumnStep;
    r.bx = c.cx - r.sx * kOffsetScale * kRowScale;
    r.by = c.cy - r.sy * kOffsetScale * kRowScale;
    r.bz = c.cz - r.sz * kOffsetScale * kRowScale;
    r.prec3 = c.Xd * c.Xd - 1.0f;
    return r;
}

struct direction {
    float x, y, z;
};

// Row j's direction before the step of its first column: b + (j - 16) / 32 of V2.
inline direction row_direction(const ray_start& r, const ray_camera& c, int j)
{
    const float k = static_cast<float>((j - kCentreRow) * kBlock);
    return {k * c.vx2 * kRowScale + r.bx, k * c.vy2 * kRowScale + r.by, k * c.vz2 * kRowScale + r.bz};
}

}  // namespace tube::detail
