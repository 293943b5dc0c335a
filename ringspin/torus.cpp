// The torus engine's front: the demo's mesh arrays, refresh with the one
// place that reads the globals, the stages in frame order, and the table
// that picks each stage's code for the CPU path.
#include "torus.h"
#include "xutils.h"

#include <algorithm>
#include <cmath>

point3d tore_point3d[kVertices];
point3d rotated_point3d[kVertices];
triangle tore_triangle[kFaces];
Ztriangle tore_Ztriangle[kFaces];  // the order in this form: see list_by_depth

namespace torus {
namespace {
// Angle steps per frame, double constants added to the float angles.
constexpr double kStepX = 0.06;
constexpr double kStepY = 0.04;
constexpr double kStepZ = 0.08;

// The angles are float sums. Left to grow, they lose the steps in rounding:
// near 2^20 radians a float's last place is 1/8 and a step of 0.06 vanishes,
// so the rings would stop after some 17 million frames. Once an angle
// reaches 2^11 radians, whole turns are taken off it. Below that bound its
// last place is at most 2^-13, so no step is rounded by more than 0.2 %; and
// every frame before the first reduction (az's, after frame 25 600) is the
// same as with the plain sums. The reduced angle gives the same sines and
// cosines to within the float's rounding of it (about 2^-22).
constexpr double kAngleBound = 2048.0;
constexpr double kTurn = 2 * 3.141592653589793;

float add_angle(float angle, double step)
{
    const auto sum = static_cast<float>(static_cast<double>(angle) + step);
    if (!(sum >= kAngleBound))
        return sum;
    const auto wide = static_cast<double>(sum);
    return static_cast<float>(wide - kTurn * std::floor(wide / kTurn));
}

// The part of the canvas that the faces can paint. Inside it, a face's edges
// step their x in float over at most 100 lines, which can leave a value a
// hair below a corner's whole x: truncated, it is the column before, hence
// the one more on the left. No face paints the line of its lowest corner, so
// none paints the lowest line. A corner off the canvas means faces that the
// filler clips, whose edges step from farther away: the whole canvas then,
// which no frame of the two rings needs.
buffer_region region_of_corners(const corner_box& box)
{
    if (box.x0 < 0 || box.x1 >= kBufferWidth || box.y0 < 0 || box.y1 >= kBufferHeight)
        return kWholeBuffer;
    return {std::max(box.x0 - 1, 0), box.x1 + 1, box.y0, box.y1};
}

// Each path's stages. AVX-512 machines take the AVX2 stages but for the
// walker's masked stores; its inside passes were no help against the
// walker's loop ends.
constexpr torus_kernels kPlain{turn_plain, shade_plain, {made_of_pairs_plain, sort_from_last_plain}, list_plain,
                               {{walk_plain<uint16_t>, walk_plain<uint32_t>},
                                {walk_plain_inside<uint16_t>, walk_plain_inside<uint32_t>}}};
#if defined(__SSE2__)
constexpr torus_kernels kSse2{turn_sse2, shade_sse2, {made_of_pairs_plain, sort_from_last_sse2}, list_plain,
                              {{walk_sse2<uint16_t>, walk_sse2<uint32_t>},
                               {span_batch::fill_inside<sse2_ops, uint16_t>, span_batch::fill_inside<sse2_ops, uint32_t>}}};
#endif
#if defined(RT_X86_PATHS)
constexpr torus_kernels kAvx2{turn_avx2, shade_avx2, {made_of_pairs_avx2, sort_from_last_avx2}, list_avx2,
                              {{walk_avx2<uint16_t>, walk_avx2<uint32_t>},
                               {span_batch::fill_inside<avx2_ops, uint16_t>, span_batch::fill_inside<avx2_ops, uint32_t>}}};
constexpr torus_kernels kAvx512{turn_avx2, shade_avx2, {made_of_pairs_avx2, sort_from_last_avx2}, list_avx2,
                                {{walk_avx512<uint16_t>, walk_avx512<uint32_t>},
                                 {span_batch::fill_inside<avx2_ops, uint16_t>, span_batch::fill_inside<avx2_ops, uint32_t>}}};
#endif

// The demo's renderer, which refresh draws with.
engine demo;
}  // namespace

const torus_kernels& kernels_for(cpu_path path)
{
    switch (path) {
#if defined(RT_X86_PATHS)
    case cpu_path::avx512:
        return kAvx512;
    case cpu_path::avx2:
        return kAvx2;
#endif
#if defined(__SSE2__)
    case cpu_path::sse2:
        return kSse2;
#endif
    default:
        return kPlain;
    }
}

turn_angles advanced(turn_angles a)
{
    return {add_angle(a.ax, kStepX), add_angle(a.ay, kStepY), add_angle(a.az, kStepZ)};
}

void init_3d()
{
    build_mesh(tore_point3d, tore_triangle, rotated_point3d);
    start_engine(demo);
}

void start_engine(engine& e)
{
    build_tables(tore_point3d, tore_triangle, rotated_point3d, e.mesh);
    e.angles = {0, 0, 0};
}

buffer_region draw_frame(engine& e, const canvas& c, const torus_kernels& k, point3d* points)
{
    k.turn(e.mesh, e.angles, points, e.turned);
    k.shade(e.mesh, points, e.turned, e.shaded);
    order_faces(k.sort, e.sort, e.mesh, e.turned, e.order);
    k.list(e.mesh, e.turned, e.shaded, e.order, e.list);
    const corner_box& box = e.list.box;
    // The filler writes pixels of 2 or 4 bytes only.
    if (c.bytes_per_pixel == 2 || c.bytes_per_pixel == 4) {
        // Every frame of the rings, as their vertices never come near the
        // canvas's borders: no face is looked at for clipping.
        if (box_inside_buffer(box.x0, box.x1, box.y0, box.y1))
            k.fill.inside[depth_slot(c)](c, e.list.faces, e.list.count, e.spans);
        else
            fill_triangles(k.fill, c, e.list.faces, e.list.count, e.spans);
    }
    e.angles = advanced(e.angles);
    return region_of_corners(box);
}

buffer_region refresh()
{
    // The demo's globals, read here and nowhere below: the frame's pixels at
    // the display's depth, the CPU path, and the array of turned vertices
    // that the faces point into.
    // No buffer yet (no display opened): a canvas of no pixels, which the
    // fill leaves alone.
    const canvas frame = torus_canvas(buffer, buffer != nullptr ? (depth + 7) / 8 : 0);
    return draw_frame(demo, frame, kernels_for(current_cpu_path()), rotated_point3d);
}

void skip_frames(int64_t n)
{
    for (int64_t k = 0; k < n; ++k)
        demo.angles = advanced(demo.angles);
}

}  // namespace torus
