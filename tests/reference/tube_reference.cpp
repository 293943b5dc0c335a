// The straightforward tube engine: one libm call per node, one texel at a
// time. The fast engine must give the same bits as this.
#include "tube_reference.h"

#include <cmath>

namespace reference {

// Casts a ray for each grid node onto a cylinder of radius 1, then fills the blocks between nodes
// with texels. do_precalc leaves the angle and depth of each hit in alpha and zede, and refresh
// interpolates them in 16.16 fixed point, so do_precalc has to run first. Float rounding and
// integer wrap are part of the result.
float alpha[kGrid][kGrid];
float zede[kGrid][kGrid];

namespace {
constexpr float kColumnStep = 0.03125f;
constexpr float kRowScale = 1.0f / 256.0f;
constexpr float kOffsetScale = 4.0f;
constexpr int kCentreRow = 16;
constexpr double kMinPrec1 = 0.00001;
constexpr double kPi = 3.14159265358979323846;
// Divided by pi where it is used, so a full turn is 256 units.
constexpr double kAlphaPerRadian = 128.0;
constexpr float kZedePerRadius = 8.0f;

constexpr int kSeamLimit = 100;
constexpr int kLine = kScreenSide;

// Truncation toward zero, saturating at the int32 limits; NaN gives 0.
int32_t to_int(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483648.0f)
        return INT32_MAX;
    if (v <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The product truncated to a 64-bit int, of which the low 32 bits are kept;
// NaN and products beyond the 64-bit range give 0.
int32_t to_fixed(float v)
{
    const float p = v * 65536.0f;
    // Written as a negated range so that NaN fails it too. Inside the range the high bits are
    // dropped: 40000 becomes -1673527296.
    if (!(p > -9223372036854775808.0f && p < 9223372036854775808.0f))
        return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(p)));
}

// Goes through unsigned because signed overflow is undefined, while this sum has to wrap.
int32_t add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

float across_seam(float p, float q)
{
    // atan2 jumps by 256 units at its seam: from 126 to -126 the difference is -252, so p is used
    // again and the block does not run backwards through the texture.
    const int32_t d = to_int(q - p);
    return (d > kSeamLimit || d < -kSeamLimit) ? p : q;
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
    // Constant term of prec1 * t^2 + 2 * prec2 * t + prec3 = 0, the ray from (Xd, 0) meeting the
    // unit circle. With Xd = 0 and direction (1, 0), t is 1.
    const float prec3 = Xd * Xd - 1.0f;

    for (int j = 0; j < kGrid; ++j) {
        const float k = static_cast<float>((j - kCentreRow) * kBlock);
        float x = k * vx2 * kRowScale + bx;
        float y = k * vy2 * kRowScale + by;
        float z = k * vz2 * kRowScale + bz;
        for (int i = 0; i < kGrid; ++i) {
            // Stepped before use, so column 0 lies one step past the row's start.
            x += sx;
            y += sy;
            z += sz;
            const float prec2 = x * Xd;
            const float prec1 = x * x + y * y;
            // A ray almost along the axis would divide by nearly zero and gets fixed values
            // instead.
            if (static_cast<double>(prec1) >= kMinPrec1) {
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
                alpha[j][i] = 0.0f;
                zede[j][i] = 1000.0f;
            }
        }
    }
}

void refresh(uint16_t* surface, const uint16_t* texture)
{
    for (int j = 0; j < kBlocks; ++j) {
        for (int i = 0; i < kBlocks; ++i) {
            const float al0 = alpha[j][i];
            int32_t a0 = to_fixed(al0);
            int32_t z0 = to_fixed(zede[j][i]);

            const float al1 = across_seam(al0, alpha[j + 1][i]);
            const int32_t a0i = sub(to_fixed(al1), a0) / kBlock;
            const int32_t z0i = sub(to_fixed(zede[j + 1][i]), z0) / kBlock;

            const float al2 = across_seam(al0, alpha[j][i + 1]);
            int32_t a22 = to_fixed(al2);
            int32_t z1 = to_fixed(zede[j][i + 1]);

            const float al3 = across_seam(al2, alpha[j + 1][i + 1]);
            const int32_t a1i = sub(to_fixed(al3), a22) / kBlock;
            const int32_t z1i = sub(to_fixed(zede[j + 1][i + 1]), z1) / kBlock;

            uint16_t* tmp1 = surface + kLine * kBlock * j + kBlock * i;
            for (int line = 0; line < kBlock; ++line) {
                tmp1 += kLine;
                uint16_t* tmp = tmp1;
                int32_t a = a0;
                int32_t z = z0;
                // The shift rounds down where the division above truncates: -9 >> 3 is -2, but -9
                // / 8 is -1. Exchanging them changes texels.
                const int32_t ai = sub(a22, a0) >> 3;
                const int32_t zi = sub(z1, z0) >> 3;
                // The masks wrap both coordinates into 128 rows of 128 texels, at two rows per
                // unit of zede and half a column per unit of alpha: alpha 10 and zede 3 read texel
                // 6 * 128 + 5 = 773.
                for (int p = 0; p < kBlock; ++p) {
                    *tmp++ = texture[((z >> 8) & 0x3F80) | ((a >> 17) & 0x7F)];
                    a = add(a, ai);
                    z = add(z, zi);
                }
                a0 = add(a0, a0i);
                z0 = add(z0, z0i);
                a22 = add(a22, a1i);
                z1 = add(z1, z1i);
            }
        }
    }
}

}  // namespace reference
