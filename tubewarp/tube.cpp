// The tube renderer: do_precalc casts one ray per grid node against the tube
// wall, refresh fills each 8 x 8 block by interpolating between its corners.
#include "fixed.h"
#include "main.h"
#include "xutils.h"

#include <cmath>

word* texture = nullptr;
float alpha[kGrid][kGrid];
float zede[kGrid][kGrid];

namespace {
constexpr float kColumnStep = 0.03125f;    // V1 / 32 between grid columns
constexpr float kRowScale = 1.0f / 256.0f; // k = (j - 16) * 8 pixels, 256 to one V2
constexpr float kOffsetScale = 4.0f;       // b = c - 4 * s / 256
constexpr int kCentreRow = 16;
constexpr double kMinPrec1 = 0.00001;      // below it the ray runs along the axis
constexpr float kAxisAlpha = 0.0f;
constexpr float kAxisZede = 1000.0f;
constexpr double kPi = 3.14159265358979323846;
constexpr double kAlphaPerRadian = 128.0;  // then / pi: 256 units a turn
constexpr float kZedePerRadius = 8.0f;

constexpr int kSeamLimit = 100;            // a larger jump between corners is the seam
constexpr int kBlockShift = 3;             // log2 of kBlock
constexpr int kLineWords = kScreenSide;    // the surface's lines, in pixels
constexpr int kAlphaShift = 17;            // 16 fraction bits, 2 units a texel column
constexpr int kZedeShift = 8;              // 16 fraction bits, 2 texel rows a unit, times 128
constexpr int32_t kColumnMask = kTextureSide - 1;
constexpr int32_t kRowMask = (kTextureSide - 1) * kTextureSide;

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

void do_precalc(float Xd, float Z, float dalpha, float cx, float cy, float cz,
                float vx1, float vy1, float vz1, float vx2, float vy2, float vz2)
{
    const float sx = vx1 * kColumnStep;
    const float sy = vy1 * kColumnStep;
    const float sz = vz1 * kColumnStep;
    const float bx = cx - sx * kOffsetScale * kRowScale;
    const float by = cy - sy * kOffsetScale * kRowScale;
    const float bz = cz - sz * kOffsetScale * kRowScale;
    const float prec3 = Xd * Xd - 1.0f;

    for (int j = 0; j < kGrid; ++j) {
        const float k = static_cast<float>((j - kCentreRow) * kBlock);
        float x = k * vx2 * kRowScale + bx;
        float y = k * vy2 * kRowScale + by;
        float z = k * vz2 * kRowScale + bz;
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
                alpha[j][i] = static_cast<float>(
                    (std::atan2(static_cast<double>(hit_y), static_cast<double>(hit_x))
                     + static_cast<double>(dalpha)) * kAlphaPerRadian / kPi);
                zede[j][i] = Z + (t * kZedePerRadius) * z;
            } else {
                alpha[j][i] = kAxisAlpha;
                zede[j][i] = kAxisZede;
            }
        }
    }
}

void refresh()
{
    word* const pixels = reinterpret_cast<word*>(buffer);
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
                    *tmp++ = texture[texel_index(a, z)];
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
