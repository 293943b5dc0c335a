// The tube renderer: do_precalc casts one ray per grid node against the tube
// wall, refresh fills each 8 x 8 block by interpolating between its corners.
// This file holds the grids, the choice of implementation for the CPU path
// and the portable one.
#include "cpu_path.h"
#include "fixed.h"
#include "tube.h"
#include "node_alpha.h"
#include "tube_kernels.h"
#include "xutils.h"

#include <cmath>

namespace tube {

word* texture = nullptr;

namespace detail {
namespace {
// The seam test: the difference is truncated to an int before it is compared,
// so 100.9 passes and 101 does not. An infinite difference saturates and
// fails; a NaN one gives 0 and passes.
float across_seam(float p, float q)
{
    const int32_t d = saturate_to_int32(q - p);
    return (d > kSeamLimit || d < -kSeamLimit) ? p : q;
}

// (z >> 15) & 127 gives the row, (a >> 17) & 127 the column. Right shifts of
// negative ints are arithmetic on GCC (implementation-defined before C++20).
inline int texel_index(fixed a, fixed z)
{
    return ((z >> kZedeShift) & kRowMask) | ((a >> kAlphaShift) & kColumnMask);
}
}  // namespace

void do_precalc_scalar(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                       float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const ray_start rays = start_rays(Xd, cx, cy, cz, vx1, vy1, vz1);
    const float sx = rays.sx, sy = rays.sy, sz = rays.sz;
    const float prec3 = rays.prec3;

    for (int j = 0; j < kGrid; ++j) {
        auto [x, y, z] = row_direction(rays, j, vx2, vy2, vz2);
        for (int i = 0; i < kGrid; ++i) {
            // Step first: column i looks (i + 1) / 32 of V1 past b.
            x += sx;
            y += sy;
            z += sz;
            const float prec2 = x * Xd;
            const float prec1 = x * x + y * y;
            // Compared in double, as the limit is a double constant.
            if (static_cast<double>(prec1) >= kMinPrec1) {
                // Discriminant in single precision, root and quotient in double.
                const float disc = prec2 * prec2 - prec1 * prec3;
                const float t = static_cast<float>(
                    (-static_cast<double>(prec2) + std::sqrt(static_cast<double>(disc)))
                    / static_cast<double>(prec1));
                const float hit_y = t * y;
                const float hit_x = t * x + Xd;
                alpha[j][i] = node_alpha(hit_y, hit_x, dalpha);
                zede[j][i] = Z + (t * kZedePerRadius) * z;
            } else {
                alpha[j][i] = kAxisAlpha;
                zede[j][i] = kAxisZede;
            }
        }
    }
}

void refresh_scalar(word* pixels, const word* texels)
{
    for (int j = 0; j < kBlocks; ++j) {
        for (int i = 0; i < kBlocks; ++i) {
            const float al0 = alpha[j][i];
            fixed a0 = to_fixed(al0);
            fixed z0 = to_fixed(zede[j][i]);

            const float al1 = across_seam(al0, alpha[j + 1][i]);
            // Per-line steps: division truncating toward zero, not a shift.
            const int32_t a0i = wrap_sub(to_fixed(al1), a0) / kBlock;
            const int32_t z0i = wrap_sub(to_fixed(zede[j + 1][i]), z0) / kBlock;

            const float al2 = across_seam(al0, alpha[j][i + 1]);
            fixed a22 = to_fixed(al2);
            fixed z1 = to_fixed(zede[j][i + 1]);

            // Against the top-right corner as the seam test left it.
            const float al3 = across_seam(al2, alpha[j + 1][i + 1]);
            const int32_t a1i = wrap_sub(to_fixed(al3), a22) / kBlock;
            const int32_t z1i = wrap_sub(to_fixed(zede[j + 1][i + 1]), z1) / kBlock;

            // The line above the block; moved down before each line is drawn.
            word* tmp1 = pixels + kLineWords * kBlock * j + kBlock * i;
            for (int line = 0; line < kBlock; ++line) {
                tmp1 += kLineWords;
                word* tmp = tmp1;
                fixed a = a0;
                fixed z = z0;
                // Per-pixel steps: arithmetic shift, rounding toward minus
                // infinity, unlike the per-line divisions above.
                const int32_t ai = wrap_sub(a22, a0) >> kBlockShift;
                const int32_t zi = wrap_sub(z1, z0) >> kBlockShift;
                for (int p = 0; p < kBlock; ++p) {
                    *tmp++ = texels[texel_index(a, z)];
                    a = wrap_add(a, ai);
                    z = wrap_add(z, zi);
                }
                a0 = wrap_add(a0, a0i);
                z0 = wrap_add(z0, z0i);
                a22 = wrap_add(a22, a1i);
                z1 = wrap_add(z1, z1i);
            }
        }
    }
}

namespace {
// Each path's ray casting and texturing.
struct path_kernels {
    precalc_fn precalc;
    refresh_fn refresh;
};

path_kernels kernels_for(cpu_path path)
{
    switch (path) {
#if defined(RT_X86_PATHS)
    case cpu_path::avx512:
        return {do_precalc_avx512, refresh_avx512};
    case cpu_path::avx2:
        return {do_precalc_avx2, refresh_avx2};
#endif
#if defined(__SSE2__)
    case cpu_path::sse2:
        return {do_precalc_sse2, refresh_sse2};
#endif
    default:
        return {do_precalc_scalar, refresh_scalar};
    }
}
}  // namespace
}  // namespace detail

void do_precalc(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    detail::kernels_for(current_cpu_path()).precalc(Xd, Z, dalpha, cx, cy, cz, vx1, vy1, vz1, vx2, vy2, vz2);
}

void refresh()
{
    detail::kernels_for(current_cpu_path()).refresh(reinterpret_cast<word*>(buffer), texture);
}

}  // namespace tube
