// The two-ring mesh, the three-angle transform and the frame renderer that
// turns, orders, culls and colours the faces every frame.
#include "3d.h"
#include "main.h"
#include "trifill.h"
#include "zsort.h"

#include <cmath>

point3d tore_point3d[kVertices];
point3d rotated_point3d[kVertices];
triangle tore_triangle[kFaces];
Ztriangle tore_Ztriangle[kFaces];

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTubeRadius = 23;
constexpr float kTubeOffset = 50;  // centre of a cross-section from the ring's axis
constexpr int kRingShift = 46;     // ring k is shifted 46 k - 23 along y
constexpr int kRingShiftBase = 23;

constexpr int kCentreX = kBufferWidth / 2;   // 160
constexpr int kCentreY = kBufferHeight / 2;  // 100

// Angle steps per frame, double constants added to the float angles.
constexpr double kStepX = 0.06;
constexpr double kStepY = 0.04;
constexpr double kStepZ = 0.08;

constexpr int kColourDivisor = 4;
constexpr int kColourBias = 128;

float ax = 0;
float ay = 0;
float az = 0;

// The frame's keys and face numbers, side by side for the sort.
float face_key[kFaces];
uint16_t face_order[kFaces];

// The frame's screen corners per vertex, and per face whether it is drawn
// and what the filler gets; then the drawn faces in drawing order.
int32_t screen_x[kVertices];
int32_t screen_y[kVertices];
bool facing[kFaces];
flat_triangle face_fill[kFaces];
flat_triangle fill_order[kFaces];

// The sines and cosines of one set of angles, double of the widened floats.
struct turn_terms {
    double cz, sz, cy, sy, cx, sx;
};

turn_terms terms_of(float about_x, float about_y, float about_z)
{
    const auto wx = static_cast<double>(about_x);
    const auto wy = static_cast<double>(about_y);
    const auto wz = static_cast<double>(about_z);
    return {std::cos(wz), std::sin(wz), std::cos(wy), std::sin(wy), std::cos(wx), std::sin(wx)};
}

// The three steps of rotate3d. Each new value is a double sum of float times
// double, rounded to float when it is stored. Every second term is
// subtracted: each step is a reflection, not a rotation, and the mesh's
// orientation and the back-face test rely on that.
void turn(float& x, float& y, float& z, const turn_terms& t)
{
    float xr2 = static_cast<float>(x * t.cz + y * t.sz);
    float yr2 = static_cast<float>(x * t.sz - y * t.cz);
    x = xr2;
    y = yr2;

    xr2 = static_cast<float>(x * t.cy + z * t.sy);
    float zr2 = static_cast<float>(x * t.sy - z * t.cy);
    x = xr2;
    z = zr2;

    zr2 = static_cast<float>(z * t.cx + y * t.sx);
    yr2 = static_cast<float>(z * t.sx - y * t.cx);
    z = zr2;
    y = yr2;
}

int vertex_index(int k, int j, int i)
{
    return kRingSteps * kTubeSteps * k + kTubeSteps * j + i;
}

int project(float v, int centre)
{
    // Truncation toward zero first: -0.9 and 0.9 land on the same pixel.
    return truncate_to_int(v) + centre;
}

float add_angle(float angle, double step)
{
    return static_cast<float>(static_cast<double>(angle) + step);
}
}  // namespace

void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az)
{
    turn(*xr, *yr, *zr, terms_of(ax, ay, az));
}

void init_3d()
{
    for (int k = 0; k < kRings; ++k) {
        // Ring 1 takes a quarter turn about y; rounded to float, its cosine
        // is about -4.4e-8, not 0, and leaves residues in the coordinates.
        const auto ring_turn = static_cast<float>(k * kPi / 2);
        const auto shift = static_cast<float>(kRingShift * k - kRingShiftBase);
        for (int j = 0; j < kRingSteps; ++j) {
            const auto a = static_cast<float>((2 * j) * kPi / kRingSteps);
            for (int i = 0; i < kTubeSteps; ++i) {
                const auto b = static_cast<float>((2 * i) * kPi / kTubeSteps);
                float x = 0;
                float y = static_cast<float>(kTubeRadius * std::cos(static_cast<double>(b)));
                float z = static_cast<float>(kTubeRadius * std::sin(static_cast<double>(b)));
                y = y + kTubeOffset;
                rotate3d(&x, &y, &z, 0, ring_turn, a);
                tore_point3d[vertex_index(k, j, i)] = {x, y + shift, z};
            }
        }
    }

    for (int k = 0; k < kRings; ++k) {
        for (int j = 0; j < kRingSteps; ++j) {
            const int jn = (j + 1) % kRingSteps;
            for (int i = 0; i < kTubeSteps; ++i) {
                const int in = (i + 1) % kTubeSteps;
                const int n = vertex_index(k, j, i);
                point3d* const p = rotated_point3d;
                tore_triangle[2 * n] = {&p[n], &p[vertex_index(k, j, in)],
                                        &p[vertex_index(k, jn, in)]};
                tore_triangle[2 * n + 1] = {&p[n], &p[vertex_index(k, jn, in)],
                                            &p[vertex_index(k, jn, i)]};
            }
        }
    }
}

uint8_t colour_component(float n)
{
    const int q = truncate_to_int(n);
    // Division truncates toward zero (not a shift), and the result wraps to 8 bits.
    return static_cast<uint8_t>(q / kColourDivisor - kColourBias);
}

void reset_angles()
{
    ax = 0;
    ay = 0;
    az = 0;
}

void turn_vertices()
{
    // One set of angles for the whole frame: the same sines and cosines that
    // rotate3d would compute for each vertex, computed once.
    const turn_terms terms = terms_of(ax, ay, az);
    for (int i = 0; i < kVertices; ++i) {
        float xx = tore_point3d[i].x;
        float yy = tore_point3d[i].y;
        float zz = tore_point3d[i].z;
        turn(xx, yy, zz, terms);
        rotated_point3d[i] = {xx, yy, zz};
    }
}

void order_faces()
{
    for (int n = 0; n < kFaces; ++n) {
        face_key[n] = tore_triangle[n].a->z;
        face_order[n] = static_cast<uint16_t>(n);
    }
    // The order of the literal exchange sort, equal keys included: that order
    // decides the pixels of shared edges.
    exchange_sort(face_key, face_order, kFaces);
    for (int n = 0; n < kFaces; ++n)
        tore_Ztriangle[n] = {&tore_triangle[face_order[n]], face_key[n]};
}

void draw_faces()
{
    // Each vertex is projected once, not once per face corner.
    for (int v = 0; v < kVertices; ++v) {
        screen_x[v] = project(rotated_point3d[v].x, kCentreX);
        screen_y[v] = project(rotated_point3d[v].y, kCentreY);
    }
    // Normals, culling and colours in mesh order: they depend on the turned
    // corners only, not on the drawing order.
    for (int f = 0; f < kFaces; ++f) {
        const triangle& t = tore_triangle[f];
        const point3d& a = *t.a;
        const point3d& b = *t.b;
        const point3d& c = *t.c;
        const float tx1 = a.x - c.x;
        const float ty1 = a.y - c.y;
        const float tz1 = a.z - c.z;
        const float tx2 = b.x - c.x;
        const float ty2 = b.y - c.y;
        const float tz2 = b.z - c.z;
        // Each product is rounded to float before the difference.
        const float nx = ty1 * tz2 - tz1 * ty2;
        const float ny = tz1 * tx2 - tx1 * tz2;
        const float nz = tx1 * ty2 - ty1 * tx2;
        facing[f] = nz > 0;
        if (!facing[f])
            continue;
        const auto ia = t.a - rotated_point3d;
        const auto ib = t.b - rotated_point3d;
        const auto ic = t.c - rotated_point3d;
        face_fill[f] = {screen_x[ia], screen_y[ia], screen_x[ib], screen_y[ib],
                        screen_x[ic], screen_y[ic], colour_component(nx),
                        colour_component(ny), colour_component(nz)};
    }
    int drawn = 0;
    for (int n = 0; n < kFaces; ++n) {
        const auto f = tore_Ztriangle[n].triangle - tore_triangle;
        if (facing[f])
            fill_order[drawn++] = face_fill[f];
    }
    trifill_list(fill_order, drawn);
}

void advance_angles()
{
    ax = add_angle(ax, kStepX);
    ay = add_angle(ay, kStepY);
    az = add_angle(az, kStepZ);
}

void refresh()
{
    turn_vertices();
    order_faces();
    draw_faces();
    advance_angles();
}
