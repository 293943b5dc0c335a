// The implementations behind do_precalc and refresh, one set per instruction
// set; tube.cpp picks one. Each writes the same bits.
#pragma once

#include "fixed.h"
#include "tube.h"
#include "node_alpha.h"

namespace tube::detail {

using precalc_fn = void (*)(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                            float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);
using refresh_fn = void (*)(word* pixels, const word* texels);

void do_precalc_scalar(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                       float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);
void do_precalc_sse2(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                     float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);
void do_precalc_avx2(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                     float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);
void do_precalc_avx512(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                       float vx1, float vy1, float vz1, float vx2, float vy2, float vz2);

void refresh_scalar(word* pixels, const word* texels);
void refresh_sse2(word* pixels, const word* texels);
void refresh_avx2(word* pixels, const word* texels);
void refresh_avx512(word* pixels, const word* texels);

// Shared by every path: the ray casting's constants.
constexpr float kColumnStep = 0.03125f;    // V1 / 32 between grid columns
constexpr float kRowScale = 1.0f / 256.0f; // k = (j - 16) * 8 pixels, 256 to one V2
constexpr float kOffsetScale = 4.0f;       // b = c - 4 * s / 256
constexpr int kCentreRow = 16;
constexpr double kMinPrec1 = 0.00001;      // below it the ray runs along the axis
constexpr float kAxisAlpha = 0.0f;
constexpr float kAxisZede = 1000.0f;
constexpr float kZedePerRadius = 8.0f;

// The nodes of a group of rays that the vector pass leaves open, the first
// count lanes: a ray along the axis (its bit clear in axis_ok) takes the axis
// values, an angle the polynomial leaves in doubt (its bit clear in sure)
// the library's.
inline void settle_lanes(int count, unsigned axis_ok, unsigned sure, const float* hit_y,
                         const float* hit_x, float dalpha, float* alpha_out, float* zede_out)
{
    for (int l = 0; l < count; ++l) {
        if (!(axis_ok >> l & 1)) {
            alpha_out[l] = kAxisAlpha;
            zede_out[l] = kAxisZede;
        } else if (!(sure >> l & 1)) {
            alpha_out[l] = alpha_exact(hit_y[l], hit_x[l], dalpha);
        }
    }
}

// Where every path's rays start from, in single precision: the step
// s = V1 / 32 from one column to the next, b = c - V1 / 2048, and Xd^2 - 1.
struct ray_start {
    float sx, sy, sz;
    float bx, by, bz;
    float prec3;
};

inline ray_start start_rays(float Xd, float cx, float cy, float cz, float vx1, float vy1,
                            float vz1)
{
    ray_start r;
    r.sx = vx1 * kColumnStep;
    r.sy = vy1 * kColumnStep;
    r.sz = vz1 * kColumnStep;
    r.bx = cx - r.sx * kOffsetScale * kRowScale;
    r.by = cy - r.sy * kOffsetScale * kRowScale;
    r.bz = cz - r.sz * kOffsetScale * kRowScale;
    r.prec3 = Xd * Xd - 1.0f;
    return r;
}

struct direction {
    float x, y, z;
};

// Row j's direction before the step of its first column: b + (j - 16) / 32 of V2.
inline direction row_direction(const ray_start& r, int j, float vx2, float vy2, float vz2)
{
    const float k = static_cast<float>((j - kCentreRow) * kBlock);
    return {k * vx2 * kRowScale + r.bx, k * vy2 * kRowScale + r.by, k * vz2 * kRowScale + r.bz};
}

// The directions of the nodes of rows first to end - 1, into one list of the
// grid's nodes, row after row: the directions along a row are repeated sums.
inline void node_rows(const ray_start& r, float vx2, float vy2, float vz2, int first, int end, float* xs,
                      float* ys, float* zs)
{
    for (int j = first; j < end; ++j) {
        direction d = row_direction(r, j, vx2, vy2, vz2);
        for (int i = 0; i < kGrid; ++i) {
            d.x += r.sx;
            d.y += r.sy;
            d.z += r.sz;
            xs[kGrid * j + i] = d.x;
            ys[kGrid * j + i] = d.y;
            zs[kGrid * j + i] = d.z;
        }
    }
}

// The padding after the grid's nodes up to padded nodes, which only fills
// the last group of rays.
inline void node_padding(int padded, float* xs, float* ys, float* zs)
{
    for (int n = kGrid * kGrid; n < padded; ++n) {
        xs[n] = 1.0f;
        ys[n] = 1.0f;
        zs[n] = 1.0f;
    }
}

// And the texturing's.
constexpr int kSeamLimit = 100;            // a larger jump between corners is the seam
constexpr int kBlockShift = 3;             // log2 of kBlock
constexpr int kLineWords = kScreenSide;    // the surface's lines, in pixels
constexpr int kAlphaShift = 17;            // 16 fraction bits, 2 units a texel column
constexpr int kZedeShift = 8;              // 16 fraction bits, 2 texel rows a unit, times 128
constexpr int kColumnMask = kTextureSide - 1;
constexpr int kRowMask = (kTextureSide - 1) * kTextureSide;
// trunc(d) > 100 exactly when d >= 101, and trunc(d) < -100 when d <= -101.
constexpr float kSeamJump = kSeamLimit + 1;

}  // namespace tube::detail
