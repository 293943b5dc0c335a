// The straightforward torus engine, step by step as the algorithm reads:
// per-frame turn, keys, the quadratic exchange sort, culling, colour and the
// flat filler. Kept plain on purpose, as the yardstick of the fast engine.
#include "torus_reference.h"

#include <cmath>
#include <utility>

namespace reference {

// Draws two linked rings as flat-coloured triangles, one frame for each call of refresh. init_3d
// must run first: it fills tore_point3d and points the faces at rotated_point3d, which refresh
// overwrites with the turned vertices before it reads any face. Sorted faces that look towards the
// viewer go to trifill16 or trifill32, and both pack a colour and share the fill template. The
// arrays and the three angles are state shared by all calls, so a frame depends on the steps taken
// since reset_angles.
point3d tore_point3d[kVertices];
point3d rotated_point3d[kVertices];
triangle tore_triangle[kFaces];
// Refilled in face order for each frame, so the order among equal keys does not depend on the
// frame before.
Ztriangle tore_Ztriangle[kFaces];

namespace {
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr double kPi = 3.141592653589793;

float ax = 0;
float ay = 0;
float az = 0;

// Mesh and renderer coordinates stay within 100 units of the origin, so the
// conversions below are in range; the filler still clips, to be safe.
int to_int(float v)
{
    return static_cast<int>(v);
}

template <typename Pixel>
void fill(uint8_t* pixels, int x1, int y1, int x2, int y2, int x3, int y3, Pixel c)
{
    Pixel* const p = reinterpret_cast<Pixel*>(pixels);
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    if (y1 > y3) {
        std::swap(x1, x3);
        std::swap(y1, y3);
    }
    if (y2 > y3) {
        std::swap(x2, x3);
        std::swap(y2, y3);
    }
    // A horizontal edge keeps slope 0, which avoids a division by zero; its slope is not needed.
    float pente1 = 0;
    float pente2 = 0;
    float pente3 = 0;
    if (y3 != y1)
        pente1 = static_cast<float>(x3 - x1) / static_cast<float>(y3 - y1);
    if (y2 != y1)
        pente2 = static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1);
    if (y3 != y2)
        pente3 = static_cast<float>(x3 - x2) / static_cast<float>(y3 - y2);

    // Both ends are painted. They may come in either order, as the long edge can lie on either
    // side: 12.9 and 10.2 paint columns 10 to 12.
    const auto span = [&](int yy, float xx1, float xx2) {
        int xxx1 = to_int(xx1);
        int xxx2 = to_int(xx2);
        if (xxx1 > xxx2)
            std::swap(xxx1, xxx2);
        if (yy < 0 || yy >= kHeight)
            return;
        for (int x = xxx1; x <= xxx2; ++x)
            if (x >= 0 && x < kWidth)
                p[yy * kWidth + x] = c;
    };

    float xx1 = static_cast<float>(x1);
    float xx2 = static_cast<float>(x1);
    int yy;
    if (y1 != y2) {
        yy = y1;
        if (yy & 1) {
            xx1 += pente1;
            xx2 += pente2;
            yy += 1;
        }
        while (yy < y2) {
            span(yy, xx1, xx2);
            yy += 2;
            xx1 += pente1 + pente1;
            xx2 += pente2 + pente2;
        }
    }
    xx2 = static_cast<float>(x2);
    yy = y2;
    if (y2 == y3)
        return;
    // After an upper half, xx1 already stands on this even line: with y2 = 7 that loop stops at yy
    // = 8. Only xx2 still has to move.
    if (yy & 1) {
        xx2 += pente3;
        yy += 1;
    }
    while (yy < y3) {
        span(yy, xx1, xx2);
        yy += 2;
        xx1 += pente1 + pente1;
        xx2 += pente3 + pente3;
    }
}

// Maps a component of the normal to a byte around 128; the cast wraps modulo 256. 40 gives 10 -
// 128 = -118, stored as 138; -40 gives 118; 512 wraps to 0.
uint8_t colour(float n)
{
    return static_cast<uint8_t>(to_int(n) / 4 - 128);
}
}  // namespace

// Turns the point in place about z, then y, then x, rounding to float after each step. Each step
// also mirrors one axis, so angles of zero give (x, y, -z), not the point itself. The new pair
// goes through temporaries because both formulas need the old values.
void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az)
{
    const double wx = ax;
    const double wy = ay;
    const double wz = az;
    float xr2 = static_cast<float>(*xr * std::cos(wz) + *yr * std::sin(wz));
    float yr2 = static_cast<float>(*xr * std::sin(wz) - *yr * std::cos(wz));
    *xr = xr2;
    *yr = yr2;
    xr2 = static_cast<float>(*xr * std::cos(wy) + *zr * std::sin(wy));
    float zr2 = static_cast<float>(*xr * std::sin(wy) - *zr * std::cos(wy));
    *xr = xr2;
    *zr = zr2;
    zr2 = static_cast<float>(*zr * std::cos(wx) + *yr * std::sin(wx));
    yr2 = static_cast<float>(*zr * std::sin(wx) - *yr * std::cos(wx));
    *zr = zr2;
    *yr = yr2;
}

void init_3d()
{
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 14; ++j) {
            const auto a = static_cast<float>((2 * j) * kPi / 14);
            for (int i = 0; i < 12; ++i) {
                const auto b = static_cast<float>((2 * i) * kPi / 12);
                float x = 0;
                float y = static_cast<float>(23 * std::cos(static_cast<double>(b)));
                float z = static_cast<float>(23 * std::sin(static_cast<double>(b)));
                y = y + 50;
                // The 12-point circle, 50 from the axis, is swung round z by a; the second ring
                // also gets a quarter turn about y, which sets it at right angles to the first.
                rotate3d(&x, &y, &z, 0, static_cast<float>(k * kPi / 2), a);
                const int n = 168 * k + 12 * j + i;
                // The rings' centres go to y = -23 and 23, so each passes through the other's
                // hole.
                tore_point3d[n] = {x, y + static_cast<float>(46 * k - 23), z};
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        for (int j = 0; j < 14; ++j) {
            for (int i = 0; i < 12; ++i) {
                const int n = 168 * k + 12 * j + i;
                const int n_i = 168 * k + 12 * j + (i + 1) % 12;
                const int n_j = 168 * k + 12 * ((j + 1) % 14) + i;
                const int n_ij = 168 * k + 12 * ((j + 1) % 14) + (i + 1) % 12;
                // The quad is split along the diagonal n to n_ij. Both halves keep the same
                // winding, on which the culling in refresh relies, and both start at n, so they
                // get equal sort keys.
                tore_triangle[2 * n] = {&rotated_point3d[n], &rotated_point3d[n_i],
                                        &rotated_point3d[n_ij]};
                tore_triangle[2 * n + 1] = {&rotated_point3d[n], &rotated_point3d[n_ij],
                                            &rotated_point3d[n_j]};
            }
        }
    }
}

namespace {
// From 2048 radians on, whole turns are taken off an angle.
float step_angle(float angle, double step)
{
    float next = static_cast<float>(static_cast<double>(angle) + step);
    if (next >= 2048.0f) {
        const double turn = 2 * 3.141592653589793;
        // 2048 radians hold 325 whole turns, which leaves about 5.965.
        next = static_cast<float>(next - turn * std::floor(next / turn));
    }
    return next;
}
}  // namespace

void reset_angles()
{
    ax = 0;
    ay = 0;
    az = 0;
}

void refresh(uint8_t* pixels, int bytes_per_pixel)
{
    // The frame's sines and cosines, once: the same values rotate3d computes.
    const double cx = std::cos(static_cast<double>(ax));
    const double sx = std::sin(static_cast<double>(ax));
    const double cy = std::cos(static_cast<double>(ay));
    const double sy = std::sin(static_cast<double>(ay));
    const double cz = std::cos(static_cast<double>(az));
    const double sz = std::sin(static_cast<double>(az));
    for (int i = 0; i < kVertices; ++i) {
        float x = tore_point3d[i].x;
        float y = tore_point3d[i].y;
        float z = tore_point3d[i].z;
        float xr2 = static_cast<float>(x * cz + y * sz);
        float yr2 = static_cast<float>(x * sz - y * cz);
        x = xr2;
        y = yr2;
        xr2 = static_cast<float>(x * cy + z * sy);
        float zr2 = static_cast<float>(x * sy - z * cy);
        x = xr2;
        z = zr2;
        zr2 = static_cast<float>(z * cx + y * sx);
        yr2 = static_cast<float>(z * sx - y * cx);
        z = zr2;
        y = yr2;
        rotated_point3d[i] = {x, y, z};
    }

    for (int n = 0; n < kFaces; ++n) {
        tore_Ztriangle[n].triangle = &tore_triangle[n];
        tore_Ztriangle[n].z = tore_triangle[n].a->z;
    }

    // Smaller z comes first and is painted over by larger z. The sort is not stable, so its exact
    // sequence of exchanges shows in the picture: keys 2a, 2b, 1 end as 1, 2b, 2a.
    for (int i = 0; i < kFaces - 1; ++i) {
        for (int j = i + 1; j < kFaces; ++j) {
            if (tore_Ztriangle[i].z > tore_Ztriangle[j].z) {
                const Ztriangle tmp = tore_Ztriangle[i];
                tore_Ztriangle[i] = tore_Ztriangle[j];
                tore_Ztriangle[j] = tmp;
            }
        }
    }

    for (int n = 0; n < kFaces; ++n) {
        const point3d& a = *tore_Ztriangle[n].triangle->a;
        const point3d& b = *tore_Ztriangle[n].triangle->b;
        const point3d& c = *tore_Ztriangle[n].triangle->c;
        const float tx1 = a.x - c.x;
        const float ty1 = a.y - c.y;
        const float tz1 = a.z - c.z;
        const float tx2 = b.x - c.x;
        const float ty2 = b.y - c.y;
        const float tz2 = b.z - c.z;
        // Cross product of the edges from c, left at its full length, so the colour depends on the
        // size of a face as well as on its direction.
        const float nx = ty1 * tz2 - tz1 * ty2;
        const float ny = tz1 * tx2 - tx1 * tz2;
        const float nz = tx1 * ty2 - ty1 * tx2;
        if (nz > 0) {
            // Truncated before the screen centre is added: -0.5 and 0.5 both land on column 160.
            const int x1 = to_int(a.x) + 160, y1 = to_int(a.y) + 100;
            const int x2 = to_int(b.x) + 160, y2 = to_int(b.y) + 100;
            const int x3 = to_int(c.x) + 160, y3 = to_int(c.y) + 100;
            if (bytes_per_pixel == 2)
                trifill16(pixels, x1, y1, x2, y2, x3, y3, colour(nx), colour(ny), colour(nz));
            else
                trifill32(pixels, x1, y1, x2, y2, x3, y3, colour(nx), colour(ny), colour(nz));
        }
    }

    advance_angles();
}

void advance_angles()
{
    ax = step_angle(ax, 0.06);
    ay = step_angle(ay, 0.04);
    az = step_angle(az, 0.08);
}

void trifill16(uint8_t* pixels, int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r,
               uint8_t g, uint8_t b)
{
    // Keeps the top 5, 6 and 5 bits: 138, 118, 128 packs to 0x8BB0.
    const auto c = static_cast<uint16_t>(((r << 8) & 0xF800) | ((g << 3) & 0x07E0) | (b >> 3));
    fill<uint16_t>(pixels, x1, y1, x2, y2, x3, y3, c);
}

void trifill32(uint8_t* pixels, int x1, int y1, int x2, int y2, int x3, int y3, uint8_t r,
               uint8_t g, uint8_t b)
{
    const uint32_t c = (uint32_t{r} << 16) + (uint32_t{g} << 8) + b;
    fill<uint32_t>(pixels, x1, y1, x2, y2, x3, y3, c);
}

}  // namespace reference
