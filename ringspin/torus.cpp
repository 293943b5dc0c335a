// The two-ring mesh, the three-angle transform and the frame renderer that
// turns, orders, culls and colours the faces every frame.
#include "3d.h"
#include "cpu_path.h"
#include "torus.h"
#include "trifill.h"
#include "vector_lanes.h"
#include "zsort.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(RT_X86_PATHS)
#include "transpose_avx2.h"

#include <immintrin.h>
#endif

point3d tore_point3d[kVertices];
point3d rotated_point3d[kVertices];
triangle tore_triangle[kFaces];
Ztriangle tore_Ztriangle[kFaces];

namespace torus {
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

// Each face's corners as vertex numbers, read from tore_triangle once by
// init_3d: plain indices instead of pointer differences every frame.
alignas(32) int32_t corner_a[kFaces];
alignas(32) int32_t corner_b[kFaces];
alignas(32) int32_t corner_c[kFaces];

// The turned vertices as a grid for the vector code: per ring, rows j of the
// x, y or z of vertices i, each row padded to kGridRow with vertex 0 repeated
// after vertex 11, and row 0 repeated after row 13. A face's four corners
// (i, j), (i + 1, j), (i, j + 1), (i + 1, j + 1) are then at the same place of
// four plain loads.
constexpr int kGridRow = 16;
constexpr int kGridRows = kRingSteps + 1;
constexpr int kGridSize = kRings * kGridRows * kGridRow;
#if defined(RT_X86_PATHS)
// The rest positions as three rows, for turning four vertices at a time.
alignas(32) float rest_x[kVertices];
alignas(32) float rest_y[kVertices];
alignas(32) float rest_z[kVertices];
#endif

// The shading's vector widths (shade_faces_lanes): four faces with SSE2,
// which WebAssembly runs on its own SIMD, eight with AVX2.
#if defined(__SSE2__) || defined(RT_X86_PATHS)
#define RT_VECTOR_SHADING 1
alignas(32) float grid_x[kGridSize + kGridRow];  // the extra row is read past the last, never used
alignas(32) float grid_y[kGridSize + kGridRow];
alignas(32) float grid_z[kGridSize + kGridRow];
#endif
#if defined(__SSE2__)
using floats4 = float __attribute__((vector_size(16)));
#endif
#if defined(RT_X86_PATHS)
using floats8 = float __attribute__((vector_size(32)));
#endif

// Per face its place in the shading results: the two faces of vertex (k, j, i)
// go to grid place (k, j, i) of the even and the odd half.
uint16_t shade_slot[kFaces];

// The frame's screen corners per vertex, and per face whether it is drawn
// (kDrawnBytes, or 0) and its colour (red, green and blue in the low three
// bytes), at the face's shading slot; then the drawn faces in drawing order.
alignas(16) int32_t screen_x[kVertices];
alignas(16) int32_t screen_y[kVertices];
// Whether turn_vertices has projected the vertices as it turned them, and
// whether it has written their depths in a row (turned_z) and the shading's
// grids as well.
bool projected = false;
bool rows_written = false;
#if defined(RT_X86_PATHS)
alignas(32) float turned_z[kVertices];
// Per grid place (k, j, i), the screen corners of vertex (i, j)'s two faces:
// (i, j), (i + 1, j), (i + 1, j + 1) and (i, j + 1), x then y each. The even
// face's corners are the first three, the odd face's the first, third and
// fourth. Written by turn_vertices_avx2 when it projects.
alignas(32) int32_t corner_quad[kGridSize][8];
#endif
uint16_t mesh_order[kFaces];  // 0, 1, 2, ...: the faces before the sort
// A drawn face's place in the fill list, in bytes: what a face adds to the
// list's end, nothing when it is not drawn.
constexpr uint32_t kDrawnBytes = sizeof(flat_triangle);
alignas(32) uint32_t face_drawn[2 * kGridSize];
alignas(32) uint32_t face_colour[2 * kGridSize];
uint16_t drawn_faces[kFaces];
flat_triangle fill_order[kFaces];
buffer_region drawn_area = kWholeBuffer;  // see drawn_region

// Where the vertices stand on the screen: the columns and lines from the
// first to the last that hold one. The faces not drawn only widen it a little.
struct corner_box {
    int32_t x0, x1, y0, y1;  // corners included
};

// Inlined into each path's own copy: with AVX2 the compiler takes eight
// vertices a step, with SSE2's lack of a minimum four and a select.
__attribute__((always_inline)) inline corner_box box_of_corners_inlined()
{
    corner_box box{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN};
    for (int v = 0; v < kVertices; ++v) {
        box.x0 = std::min(box.x0, screen_x[v]);
        box.x1 = std::max(box.x1, screen_x[v]);
        box.y0 = std::min(box.y0, screen_y[v]);
        box.y1 = std::max(box.y1, screen_y[v]);
    }
    return box;
}

#if defined(RT_X86_PATHS)
RT_TARGET_AVX2 corner_box box_of_corners_avx2()
{
    return box_of_corners_inlined();
}
#endif

corner_box box_of_corners()
{
#if defined(RT_X86_PATHS)
    if (avx2_or_wider())
        return box_of_corners_avx2();
#endif
    return box_of_corners_inlined();
}

// The part of the buffer that the faces can paint. Inside the buffer, a
// face's edges step their x in float over at most 100 lines, which can leave
// a value a hair below a corner's whole x: truncated, it is the column
// before, hence the one more on the left. No face paints the line of its
// lowest corner, so none paints the lowest line. A corner off the buffer
// means faces that the filler clips, whose edges step from farther away: the
// whole buffer then, which no frame of the two rings needs.
buffer_region region_of_corners(const corner_box& box)
{
    if (box.x0 < 0 || box.x1 >= kBufferWidth || box.y0 < 0 || box.y1 >= kBufferHeight)
        return kWholeBuffer;
    return {std::max(box.x0 - 1, 0), box.x1 + 1, box.y0, box.y1};
}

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
    return saturate_to_int32(v) + centre;
}

// The angles are float sums. Left to grow, they lose the steps in rounding:
// near 2^20 radians a float's last place is 1/8 and a step of 0.06 vanishes,
// so the rings would stop after some 17 million frames. Once an angle
// reaches 2^11 radians, whole turns are taken off it. Below that bound its
// last place is at most 2^-13, so no step is rounded by more than 0.2 %; and
// every frame before the first reduction (az's, after frame 25 600) is the
// same as with the plain sums. The reduced angle gives the same sines and
// cosines to within the float's rounding of it (about 2^-22).
constexpr double kAngleBound = 2048.0;
constexpr double kTurn = 2 * kPi;

float add_angle(float angle, double step)
{
    const auto sum = static_cast<float>(static_cast<double>(angle) + step);
    if (!(sum >= kAngleBound))
        return sum;
    const auto wide = static_cast<double>(sum);
    return static_cast<float>(wide - kTurn * std::floor(wide / kTurn));
}

// Normals, culling and colours of faces first..last-1 in mesh order: they
// depend on the turned corners only, not on the drawing order.
void shade_faces(int first, int last)
{
    for (int f = first; f < last; ++f) {
        const point3d& a = rotated_point3d[corner_a[f]];
        const point3d& b = rotated_point3d[corner_b[f]];
        const point3d& c = rotated_point3d[corner_c[f]];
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
        const int slot = shade_slot[f];
        face_drawn[slot] = nz > 0 ? kDrawnBytes : 0u;
        face_colour[slot] = uint32_t{colour_component(nx)} | uint32_t{colour_component(ny)} << 8 |
                            uint32_t{colour_component(nz)} << 16;
    }
}

// fill_order from the shading's results and the screen corners: the drawn
// faces in depth order first, then their corners and colours. Every face is
// written and only the drawn ones kept, since whether a face in depth order
// is drawn follows no pattern and a branch on it would be mispredicted half
// the time. Returns how many are drawn.
int fill_order_from_corners()
{
    int drawn = 0;
    for (int n = 0; n < kFaces; ++n) {
        const int f = face_order[n];
        drawn_faces[drawn] = static_cast<uint16_t>(f);
        drawn += static_cast<int>(face_drawn[shade_slot[f]] / kDrawnBytes);
    }
    for (int n = 0; n < drawn; ++n) {
        const int f = drawn_faces[n];
        const int a = corner_a[f];
        const int b = corner_b[f];
        const int c = corner_c[f];
        const uint32_t colour = face_colour[shade_slot[f]];
        fill_order[n] = {screen_x[a], screen_y[a], screen_x[b], screen_y[b], screen_x[c], screen_y[c],
                         static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                         static_cast<uint8_t>(colour >> 16)};
    }
    return drawn;
}

#if defined(RT_VECTOR_SHADING)
// shade_faces a vector of faces at a time, written once for every width on
// GCC's vector types, whose operators are the scalar code's float
// operations lane by lane (separate multiply and subtract, never fused): the
// same bits. F is a vector of floats.
template <class F>
using int_lanes = decltype(F{} < F{});  // a comparison's all ones or zero per lane

// True in the lanes whose magnitude is below 2^31, where the conversion
// below is saturate_to_int32's; false for NaN.
template <class F>
__attribute__((always_inline)) inline int_lanes<F> within_int(F n)
{
    using I = int_lanes<F>;
    return reinterpret_cast<F>(reinterpret_cast<I>(n) & 0x7FFFFFFF) < kTwo31;
}

// colour_component of the lanes of n that are within the int range (the
// others give 0 here and are done again by shade_faces).
template <class F>
__attribute__((always_inline)) inline int_lanes<F> colour_lanes(F n, int_lanes<F> within)
{
    using I = int_lanes<F>;
    const I q = __builtin_convertvector(reinterpret_cast<F>(reinterpret_cast<I>(n) & within), I);
    // Division by 4 toward zero: negative values are biased by 3 first.
    const I biased = q + ((q >> 31) & (kColourDivisor - 1));
    return ((biased >> 2) - kColourBias) & 0xFF;
}

// Whether every lane of m, all ones or zero each, is all ones: two lanes
// a 64-bit word.
template <class I>
__attribute__((always_inline)) inline bool every_lane(I m)
{
    uint64_t words[sizeof(I) / sizeof(uint64_t)];
    std::memcpy(words, &m, sizeof m);
    uint64_t all = ~uint64_t{0};
    for (const uint64_t w : words)
        all &= w;
    return all == ~uint64_t{0};
}

// The faces of one kind with corners a, b, c at grid offsets of the same
// lane; results at slot. Returns the lanes whose normals are within the int
// range.
template <class F>
__attribute__((always_inline)) inline int_lanes<F> shade_lanes(int a, int b, int c, int slot)
{
    using I = int_lanes<F>;
    const F cx = load_lanes<F>(grid_x + c);
    const F cy = load_lanes<F>(grid_y + c);
    const F cz = load_lanes<F>(grid_z + c);
    const F tx1 = load_lanes<F>(grid_x + a) - cx;
    const F ty1 = load_lanes<F>(grid_y + a) - cy;
    const F tz1 = load_lanes<F>(grid_z + a) - cz;
    const F tx2 = load_lanes<F>(grid_x + b) - cx;
    const F ty2 = load_lanes<F>(grid_y + b) - cy;
    const F tz2 = load_lanes<F>(grid_z + b) - cz;
    const F nx = ty1 * tz2 - tz1 * ty2;
    const F ny = tz1 * tx2 - tx1 * tz2;
    const F nz = tx1 * ty2 - ty1 * tx2;
    const I drawn = nz > 0.0f;
    store_lanes(face_drawn + slot, drawn & static_cast<int32_t>(kDrawnBytes));
    const I in_x = within_int(nx);
    const I in_y = within_int(ny);
    const I in_z = within_int(nz);
    const I colour = colour_lanes(nx, in_x) | colour_lanes(ny, in_y) << 8 | colour_lanes(nz, in_z) << 16;
    store_lanes(face_colour + slot, colour);
    return in_x & in_y & in_z;
}

// Both faces of vertices (i, j) to (i + lanes - 1, j) from the grid place p
// of (i, j); returns the lanes whose normals are within the int range. The
// faces are as init_3d builds them: a = (i, j), b = (i + 1, j),
// c = (i + 1, j + 1) for the even face; a = (i, j), b = (i + 1, j + 1),
// c = (i, j + 1) for the odd one.
template <class F>
__attribute__((always_inline)) inline int_lanes<F> shade_vertex_lanes(int p)
{
    const int e = p + 1;         // (i + 1, j)
    const int g = p + kGridRow;  // (i, j + 1)
    const int d = g + 1;         // (i + 1, j + 1)
    return shade_lanes<F>(p, e, d, p) & shade_lanes<F>(p, d, g, kGridSize + p);
}

// Reads the corners from the grid, not from tore_triangle. A row's twelve
// vertices take whole vectors of F, and the last four, when F is wider, a
// vector of H, half its width.
template <class F, class H = F>
__attribute__((always_inline)) inline void shade_faces_lanes()
{
    constexpr int kLanes = sizeof(F) / sizeof(float);
    constexpr int kWhole = kTubeSteps / kLanes * kLanes;  // vertices in whole vectors of F
    static_assert(kTubeSteps < kGridRow && kGridRow % kLanes == 0, "whole vectors in a row, with room for the repeat");
    static_assert(kWhole == kTubeSteps || kTubeSteps - kWhole == int(sizeof(H) / sizeof(float)),
                  "the rest of a row is one vector of H");
    static_assert(kColourDivisor == 4, "the division in colour_lanes is a biased shift by 2");
    for (int k = 0; k < kRings && !rows_written; ++k) {
        for (int r = 0; r < kGridRows; ++r) {
            const point3d* const from = rotated_point3d + vertex_index(k, r % kRingSteps, 0);
            float* const x = grid_x + (k * kGridRows + r) * kGridRow;
            float* const y = grid_y + (k * kGridRows + r) * kGridRow;
            float* const z = grid_z + (k * kGridRows + r) * kGridRow;
            for (int i = 0; i <= kTubeSteps; ++i) {
                x[i] = from[i % kTubeSteps].x;
                y[i] = from[i % kTubeSteps].y;
                z[i] = from[i % kTubeSteps].z;
            }
        }
    }
    for (int k = 0; k < kRings; ++k) {
        for (int j = 0; j < kRingSteps; ++j) {
            const int row = (k * kGridRows + j) * kGridRow;
            int_lanes<F> exact = int_lanes<F>{} - 1;
            for (int i = 0; i < kWhole; i += kLanes)
                exact &= shade_vertex_lanes<F>(row + i);
            bool all_exact = every_lane(exact);
            if constexpr (kWhole < kTubeSteps)
                all_exact &= every_lane(shade_vertex_lanes<H>(row + kWhole));
            if (!all_exact) {
                const int first = 2 * vertex_index(k, j, 0);
                shade_faces(first, first + 2 * kTubeSteps);
            }
        }
    }
}

#if defined(__SSE2__)
void shade_faces_sse2()
{
    shade_faces_lanes<floats4>();
}
#endif
#if defined(RT_X86_PATHS)
RT_TARGET_AVX2 void shade_faces_avx2()
{
    shade_faces_lanes<floats8, floats4>();
}
#endif
#endif  // RT_VECTOR_SHADING

#if defined(RT_X86_PATHS)
// turn on four vertices at a time, in double lanes: the same products, sums
// and roundings to float as the scalar code, lane by lane.
RT_AVX2_INLINE __m256d rounded_to_float(__m256d v)
{
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v));
}

// Four points from their coordinates in columns: twelve floats in three
// stores, where four points one by one were twelve single ones.
RT_TARGET_AVX2 void store_points(point3d* to, __m128 x, __m128 y, __m128 z)
{
    static_assert(sizeof(point3d) == 3 * sizeof(float), "a point is three floats");
    const __m128 xy_low = _mm_unpacklo_ps(x, y);   // x0 y0 x1 y1
    const __m128 xy_high = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
    const __m128 zx_low = _mm_unpacklo_ps(z, x);   // z0 x0 z1 x1
    const __m128 zx_high = _mm_unpackhi_ps(z, x);  // z2 x2 z3 x3
    const __m128 yz_low = _mm_unpacklo_ps(y, z);   // y0 z0 y1 z1
    const __m128 yz_high = _mm_unpackhi_ps(y, z);  // y2 z2 y3 z3
    auto* const out = reinterpret_cast<float*>(to);
    _mm_storeu_ps(out, _mm_shuffle_ps(xy_low, zx_low, _MM_SHUFFLE(3, 0, 1, 0)));      // x0 y0 z0 x1
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(yz_low, xy_high, _MM_SHUFFLE(1, 0, 3, 2)));  // y1 z1 x2 y2
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(zx_high, yz_high, _MM_SHUFFLE(3, 2, 3, 0))); // z2 x3 y3 z3
}

// corner_quad from the grids with their repeats, eight vertices of a row at
// a time: the four corners' projections as rows, turned into a quad a lane.
// The lanes past a row's last vertex fill places that nothing reads.
RT_TARGET_AVX2 void write_corner_quads()
{
    static_assert(kGridRow % 8 == 0, "whole vectors in a row");
    const __m256i centre_x = _mm256_set1_epi32(kCentreX);
    const __m256i centre_y = _mm256_set1_epi32(kCentreY);
    for (int ring = 0; ring < kRings; ++ring) {
        for (int j = 0; j < kRingSteps; ++j) {
            for (int i = 0; i < kTubeSteps; i += 8) {
                const int p = (ring * kGridRows + j) * kGridRow + i;
                const int corners[4] = {p, p + 1, p + kGridRow + 1, p + kGridRow};
                __m256i rows[8];
                for (int c = 0; c < 4; ++c) {
                    rows[2 * c] = _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_loadu_ps(grid_x + corners[c])), centre_x);
                    rows[2 * c + 1] =
                        _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_loadu_ps(grid_y + corners[c])), centre_y);
                }
                transpose_8x8(rows);
                for (int v = 0; v < 8; ++v)
                    _mm256_store_si256(reinterpret_cast<__m256i*>(corner_quad[p + v]), rows[v]);
            }
        }
    }
}

// Where the grids hold the mesh's row of vertices k * kRingSteps + j, row j
// of ring k.
constexpr int grid_row_at(int row)
{
    return (row + row / kRingSteps * (kGridRows - kRingSteps)) * kGridRow;
}

// Returns whether it projected every vertex as well (no coordinate beyond
// the int range). Two passes: the turn alone, into the grids the shading
// reads, then everything else from them. Each iteration of the turn is one
// long chain of dependent products, sums and roundings; short iterations
// let the CPU run many of them at once.
RT_TARGET_AVX2 bool turn_vertices_avx2(const turn_terms& t)
{
    static_assert(kTubeSteps % 4 == 0, "four vertices of a row at a time");
    const __m256d cz = _mm256_set1_pd(t.cz), sz = _mm256_set1_pd(t.sz);
    const __m256d cy = _mm256_set1_pd(t.cy), sy = _mm256_set1_pd(t.sy);
    const __m256d cx = _mm256_set1_pd(t.cx), sx = _mm256_set1_pd(t.sx);
    for (int row = 0; row < kRings * kRingSteps; ++row) {
        for (int i = 0; i < kTubeSteps; i += 4) {
            const int v = row * kTubeSteps + i;
            const __m256d x = _mm256_cvtps_pd(_mm_load_ps(rest_x + v));
            const __m256d y = _mm256_cvtps_pd(_mm_load_ps(rest_y + v));
            const __m256d z = _mm256_cvtps_pd(_mm_load_ps(rest_z + v));
            const __m256d x1 = rounded_to_float(_mm256_add_pd(_mm256_mul_pd(x, cz), _mm256_mul_pd(y, sz)));
            const __m256d y1 = rounded_to_float(_mm256_sub_pd(_mm256_mul_pd(x, sz), _mm256_mul_pd(y, cz)));
            const __m256d x2 = _mm256_add_pd(_mm256_mul_pd(x1, cy), _mm256_mul_pd(z, sy));
            const __m256d z1 = rounded_to_float(_mm256_sub_pd(_mm256_mul_pd(x1, sy), _mm256_mul_pd(z, cy)));
            const __m256d z2 = _mm256_add_pd(_mm256_mul_pd(z1, cx), _mm256_mul_pd(y1, sx));
            const __m256d y2 = _mm256_sub_pd(_mm256_mul_pd(z1, sx), _mm256_mul_pd(y1, cx));
            const int at = grid_row_at(row) + i;
            _mm_storeu_ps(grid_x + at, _mm256_cvtpd_ps(x2));
            _mm_storeu_ps(grid_y + at, _mm256_cvtpd_ps(y2));
            _mm_storeu_ps(grid_z + at, _mm256_cvtpd_ps(z2));
        }
    }
    bool in_range = true;
    for (int row = 0; row < kRings * kRingSteps; ++row) {
        for (int i = 0; i < kTubeSteps; i += 4) {
            const int v = row * kTubeSteps + i;
            const int at = grid_row_at(row) + i;
            const __m128 xf = _mm_loadu_ps(grid_x + at);
            const __m128 yf = _mm_loadu_ps(grid_y + at);
            const __m128 zf = _mm_loadu_ps(grid_z + at);
            _mm_store_ps(turned_z + v, zf);
            // The truncating conversion is project's wherever |v| < 2^31,
            // and the vertices stay within some hundred units of the centre.
            const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
            const __m128 limit = _mm_set1_ps(kTwo31);
            in_range &= _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(xf, magnitude), limit),
                                                   _mm_cmplt_ps(_mm_and_ps(yf, magnitude), limit))) == 0xF;
            _mm_store_si128(reinterpret_cast<__m128i*>(screen_x + v),
                            _mm_add_epi32(_mm_cvttps_epi32(xf), _mm_set1_epi32(kCentreX)));
            _mm_store_si128(reinterpret_cast<__m128i*>(screen_y + v),
                            _mm_add_epi32(_mm_cvttps_epi32(yf), _mm_set1_epi32(kCentreY)));
            store_points(rotated_point3d + v, xf, yf, zf);
        }
    }
    // The grid's repeats: vertex 0 after vertex 11 in each row, row 0 after
    // row 13.
    for (float* const grid : {grid_x, grid_y, grid_z}) {
        for (int ring = 0; ring < kRings; ++ring) {
            float* const rows = grid + ring * kGridRows * kGridRow;
            for (int j = 0; j < kRingSteps; ++j)
                rows[j * kGridRow + kTubeSteps] = rows[j * kGridRow];
            std::memcpy(rows + kRingSteps * kGridRow, rows, sizeof(float) * kGridRow);
        }
    }
    if (in_range)
        write_corner_quads();
    return in_range;
}

// The faces' keys from the depths turn_vertices_avx2 wrote in a row: each
// depth twice, eight depths a step.
RT_TARGET_AVX2 void keys_from_depths_avx2()
{
    static_assert(kVertices % 8 == 0, "whole vectors of depths");
    for (int v = 0; v < kVertices; v += 8) {
        const __m256 z = _mm256_load_ps(turned_z + v);
        const __m256 low = _mm256_unpacklo_ps(z, z);   // depths 0, 1 and 4, 5, each twice
        const __m256 high = _mm256_unpackhi_ps(z, z);  // depths 2, 3 and 6, 7
        _mm256_storeu_ps(face_key + 2 * v, _mm256_permute2f128_ps(low, high, 0x20));
        _mm256_storeu_ps(face_key + 2 * v + 8, _mm256_permute2f128_ps(low, high, 0x31));
    }
}

// tore_Ztriangle from the sorted faces and keys, four entries at a time: the
// triangle's address, then the key's bits and four zero bytes.
RT_TARGET_AVX2 void list_by_depth_avx2()
{
    static_assert(sizeof(Ztriangle) == 16 && offsetof(Ztriangle, z) == 8 && sizeof(void*) == 8,
                  "an entry is an address and a key in two 64-bit halves");
    static_assert(kFaces % 4 == 0, "whole vectors of entries");
    const __m256i first = _mm256_set1_epi64x(static_cast<int64_t>(reinterpret_cast<intptr_t>(tore_triangle)));
    const __m256i size = _mm256_set1_epi64x(sizeof(triangle));
    for (int n = 0; n < kFaces; n += 4) {
        const __m256i face = _mm256_cvtepu16_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(face_order + n)));
        const __m256i at = _mm256_add_epi64(first, _mm256_mul_epu32(face, size));
        const __m256i key = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(face_key + n)));
        const __m256i even = _mm256_unpacklo_epi64(at, key);  // entries n and n + 2
        const __m256i odd = _mm256_unpackhi_epi64(at, key);   // entries n + 1 and n + 3
        auto* const to = reinterpret_cast<__m256i*>(tore_Ztriangle + n);
        _mm256_storeu_si256(to, _mm256_permute2x128_si256(even, odd, 0x20));
        _mm256_storeu_si256(to + 1, _mm256_permute2x128_si256(even, odd, 0x31));
    }
}

// The colour of the face at a shading slot in every lane.
RT_AVX2_INLINE __m256i colour_lane(int slot)
{
    return _mm256_set1_epi32(static_cast<int32_t>(face_colour[slot]));
}

// fill_order from corner_quad, the shading's colours and whether each face
// is drawn, a vertex's two faces at a time: every entry is written and only
// the drawn ones kept (see fill_order_from_corners). Returns how many are
// drawn. The faces must stand in face_order as the sort leaves them when
// every vertex was projected: each vertex's even face, then its odd one.
// (Every depth is then a number, as no coordinate of a turned vertex is NaN
// unless all are, so the sort moves the two faces of a vertex, which share
// their key, as one.)
RT_TARGET_AVX2 int fill_order_from_quads_avx2()
{
    static_assert(sizeof(flat_triangle) == 32 && offsetof(flat_triangle, r) == 24,
                  "an entry is six corner words and the colour's bytes");
    const __m256i odd_corners = _mm256_setr_epi32(0, 1, 4, 5, 6, 7, 6, 7);
    uint8_t* const first = reinterpret_cast<uint8_t*>(fill_order);
    uint8_t* end = first;
    for (int n = 0; n < kFaces; n += 2) {
        const int at = shade_slot[face_order[n]];  // the even face's: the vertex's grid place
        const __m256i quad = _mm256_load_si256(reinterpret_cast<const __m256i*>(corner_quad[at]));
        const __m256i even = _mm256_blend_epi32(quad, colour_lane(at), 0x40);
        const __m256i odd = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(quad, odd_corners),
                                               colour_lane(kGridSize + at), 0x40);
        _mm256_store_si256(reinterpret_cast<__m256i*>(end), even);
        end += face_drawn[at];
        _mm256_store_si256(reinterpret_cast<__m256i*>(end), odd);
        end += face_drawn[kGridSize + at];
    }
    return static_cast<int>((end - first) / kDrawnBytes);
}
#endif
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
                const int n = vertex_index(k, j, i);
                tore_point3d[n] = {x, y + shift, z};
#if defined(RT_X86_PATHS)
                rest_x[n] = x;
                rest_y[n] = y + shift;
                rest_z[n] = z;
#endif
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
    for (int f = 0; f < kFaces; ++f) {
        mesh_order[f] = static_cast<uint16_t>(f);
        corner_a[f] = static_cast<int32_t>(tore_triangle[f].a - rotated_point3d);
        corner_b[f] = static_cast<int32_t>(tore_triangle[f].b - rotated_point3d);
        corner_c[f] = static_cast<int32_t>(tore_triangle[f].c - rotated_point3d);
        const int n = f / 2;
        const int k = n / (kRingSteps * kTubeSteps);
        const int j = n / kTubeSteps % kRingSteps;
        const int i = n % kTubeSteps;
        shade_slot[f] = static_cast<uint16_t>((f % 2) * kGridSize + (k * kGridRows + j) * kGridRow + i);
    }
}

uint8_t colour_component(float n)
{
    const int q = saturate_to_int32(n);
    // Division truncates toward zero (not a shift), and the result wraps to 8 bits.
    return static_cast<uint8_t>(q / kColourDivisor - kColourBias);
}

void reset_angles()
{
    set_angles(0, 0, 0);
}

void set_angles(float about_x, float about_y, float about_z)
{
    ax = about_x;
    ay = about_y;
    az = about_z;
}

turn_angles current_angles()
{
    return {ax, ay, az};
}

void turn_vertices()
{
    // One set of angles for the whole frame: the same sines and cosines that
    // rotate3d would compute for each vertex, computed once.
    const turn_terms terms = terms_of(ax, ay, az);
    projected = false;
    rows_written = false;
#if defined(RT_X86_PATHS)
    if (avx2_or_wider()) {
        projected = turn_vertices_avx2(terms);
        rows_written = true;
        return;
    }
#endif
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
    // A face's key is the depth of its corner a, and init_3d gives faces 2v
    // and 2v + 1 vertex v as that corner.
#if defined(RT_X86_PATHS)
    if (rows_written) {
        keys_from_depths_avx2();
    } else
#endif
    {
        for (int v = 0; v < kVertices; ++v) {
            face_key[2 * v] = rotated_point3d[v].z;
            face_key[2 * v + 1] = rotated_point3d[v].z;
        }
    }
    std::memcpy(face_order, mesh_order, sizeof face_order);
    // The order of the literal exchange sort, equal keys included: that order
    // decides the pixels of shared edges.
    exchange_sort(face_key, face_order, kFaces);
#if defined(RT_X86_PATHS)
    if (avx2_or_wider()) {
        list_by_depth_avx2();
        return;
    }
#endif
    for (int n = 0; n < kFaces; ++n)
        tore_Ztriangle[n] = {&tore_triangle[face_order[n]], face_key[n]};
}

void draw_faces()
{
    // Each vertex is projected once, not once per face corner, here unless
    // turn_vertices did it on the way.
    for (int v = 0; v < kVertices && !projected; ++v) {
        screen_x[v] = project(rotated_point3d[v].x, kCentreX);
        screen_y[v] = project(rotated_point3d[v].y, kCentreY);
    }
#if defined(RT_X86_PATHS)
    if (avx2_or_wider())
        shade_faces_avx2();
    else
#endif
#if defined(__SSE2__)
    if (current_cpu_path() == cpu_path::sse2)
        shade_faces_sse2();
    else
#endif
        shade_faces(0, kFaces);
#if defined(RT_X86_PATHS)
    const int drawn = rows_written && projected ? fill_order_from_quads_avx2() : fill_order_from_corners();
#else
    const int drawn = fill_order_from_corners();
#endif
    const corner_box box = box_of_corners();
    drawn_area = region_of_corners(box);
    // Every frame of the rings, as their vertices never come near the
    // buffer's borders: no face is looked at for clipping.
    if (box_inside_buffer(box.x0, box.x1, box.y0, box.y1))
        trifill_inside_list(fill_order, drawn);
    else
        trifill_list(fill_order, drawn);
}

void advance_angles()
{
    ax = add_angle(ax, kStepX);
    ay = add_angle(ay, kStepY);
    az = add_angle(az, kStepZ);
}

buffer_region drawn_region()
{
    return drawn_area;
}

void refresh()
{
    turn_vertices();
    order_faces();
    draw_faces();
    advance_angles();
}

}  // namespace torus
