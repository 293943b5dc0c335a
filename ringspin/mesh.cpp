// The mesh stage, run once: the two rings' vertices and faces, and the
// tables the frame's stages read them from.
#include "torus.h"
#include "torus_stages.h"
#include "turn.h"

#include <cmath>

namespace torus {
namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTubeRadius = 23;
constexpr float kTubeOffset = 50;  // centre of a cross-section from the ring's axis
constexpr int kRingShift = 46;     // ring k is shifted 46 k - 23 along y
constexpr int kRingShiftBase = 23;
}  // namespace

void rotate3d(float* xr, float* yr, float* zr, float ax, float ay, float az)
{
    turn(*xr, *yr, *zr, terms_of(ax, ay, az));
}

void build_mesh(point3d* rest, triangle* faces, point3d* turned)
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
                rest[vertex_index(k, j, i)] = {x, y + shift, z};
            }
        }
    }

    for (int k = 0; k < kRings; ++k) {
        for (int j = 0; j < kRingSteps; ++j) {
            const int jn = (j + 1) % kRingSteps;
            for (int i = 0; i < kTubeSteps; ++i) {
                const int in = (i + 1) % kTubeSteps;
                const int n = vertex_index(k, j, i);
                faces[2 * n] = {&turned[n], &turned[vertex_index(k, j, in)], &turned[vertex_index(k, jn, in)]};
                faces[2 * n + 1] = {&turned[n], &turned[vertex_index(k, jn, in)], &turned[vertex_index(k, jn, i)]};
            }
        }
    }
}

void build_tables(const point3d* rest, const triangle* faces, const point3d* turned, mesh_tables& out)
{
    for (int v = 0; v < kPaddedVertices; ++v) {
        out.rest_x[v] = v < kVertices ? rest[v].x : 0.0f;
        out.rest_y[v] = v < kVertices ? rest[v].y : 0.0f;
        out.rest_z[v] = v < kVertices ? rest[v].z : 0.0f;
    }
    for (int f = 0; f < kFaces; ++f) {
        out.mesh_order[f] = static_cast<uint16_t>(f);
        out.corner_a[f] = static_cast<int32_t>(faces[f].a - turned);
        out.corner_b[f] = static_cast<int32_t>(faces[f].b - turned);
        out.corner_c[f] = static_cast<int32_t>(faces[f].c - turned);
        const int n = f / 2;
        const int k = n / (kRingSteps * kTubeSteps);
        const int j = n / kTubeSteps % kRingSteps;
        const int i = n % kTubeSteps;
        out.shade_slot[f] = static_cast<uint16_t>((f % 2) * kGridSize + (k * kGridRows + j) * kGridRow + i);
    }
}

}  // namespace torus
