// Every engine path against the plain one, frame after frame: every pixel
// of the 320 x 200 canvas and the sorted face list must be the same, bit for
// bit; and the plain path's face order against the literal exchange sort of
// the same keys. (The frames test holds the plain path to the recorded
// checksums.)
//
// A frame is a function of the three angles alone, which grow by fixed steps
// (until whole turns are taken off past 2048 radians), so the frames are drawn
// in ranges, the angles stepped through the frames between them (a wrong step
// would show in the next frame drawn). The early frames have small angles,
// made of few steps, and the most symmetric poses: frame 1 has 563 equal
// depth keys (the sort's ties), no other frame up to 20000 more than 340
// (each has 336, each vertex keying two faces); they hold the recorded
// frames 1, 2, 3 and 100. The long stretch from frame 9900 holds the last
// recorded frame, 10000, and frame 12800, where y crosses 512 and z 1024,
// both to a coarser float step. The late frames reach frame 20000 with the
// largest plain angles and the coarsest steps; the last range crosses frame
// 25600, where z first reaches 2048 radians and loses its whole turns. In
// every frame up to 51331 each vertex's two faces are both turned to the
// viewer or neither; frames 51332 (the even face drawn, the odd one not) and
// 77621 (the other way round) are the first two where they are not.
#include "3d.h"
#include "cpu_path.h"
#include "frame_check.h"
#include "torus.h"
#include "zsort.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

using namespace torus;  // the engine this file is about

namespace {
struct frame_range {
    int first, last;  // frames drawn, 1 being the first
};
#if defined(RINGSPIN_DIFFERENTIAL_SHORT)
// The sanitizers make every path some 20 times slower.
const frame_range kRanges[] = {{1, 2000},       {9990, 10010},   {12790, 12810}, {19980, 20000},
                                {25590, 25610}, {51331, 51333}, {77620, 77622}};
#else
const frame_range kRanges[] = {{1, 2000}, {9900, 13000}, {19000, 20000}, {25500, 25700}, {51331, 51333}, {77620, 77622}};
#endif
constexpr int kPixels = kBufferWidth * kBufferHeight;

uint32_t path_frame[kPixels];  // room for 32-bit pixels
uint32_t plain_frame[kPixels];
point3d path_points[kVertices];
point3d plain_points[kVertices];
engine on_path;
engine plain;

float literal_keys[kFaces];
uint16_t literal_faces[kFaces];

class EngineAgainstPlainPath : public ::testing::TestWithParam<std::tuple<cpu_path, int>> {};

TEST_P(EngineAgainstPlainPath, EveryPixelAndTheFaceOrder)
{
    const cpu_path path = std::get<0>(GetParam());
    const int bytes = std::get<1>(GetParam());
    if (!cpu_path_available(path))
        GTEST_SKIP() << cpu_path_name(path) << " is not available on this CPU";
    const torus_kernels& kernels = kernels_for(path);
    const torus_kernels& plain_kernels = kernels_for(cpu_path::scalar);
    // The plain path's order against the literal sort, once: it is the same
    // at both depths.
    const bool literal = path == cpu_path::scalar && bytes == 2;

    const size_t frame_bytes = size_t(kPixels) * bytes;
    const canvas path_canvas = torus_canvas(reinterpret_cast<uint8_t*>(path_frame), bytes);
    const canvas plain_canvas = torus_canvas(reinterpret_cast<uint8_t*>(plain_frame), bytes);
    init_3d();
    start_engine(on_path);
    start_engine(plain);
    int frame = 1;
    for (const frame_range& range : kRanges) {
        for (; frame < range.first; ++frame) {
            on_path.angles = advanced(on_path.angles);
            plain.angles = advanced(plain.angles);
        }
        for (; frame <= range.last; ++frame) {
            std::memset(path_frame, 0, frame_bytes);
            std::memset(plain_frame, 0, frame_bytes);
            draw_frame(on_path, path_canvas, kernels, path_points);
            draw_frame(plain, plain_canvas, plain_kernels, plain_points);

            if (literal) {
                std::memcpy(literal_keys, plain.turned.key, sizeof literal_keys);
                std::memcpy(literal_faces, plain.mesh.mesh_order, sizeof literal_faces);
                exchange_sort_literal(literal_keys, literal_faces, kFaces);
                for (int n = 0; n < kFaces; ++n) {
                    ASSERT_EQ(plain.order.face[n], literal_faces[n])
                        << "frame " << frame << ", position " << n << ": the plain order against the literal sort's";
                    ASSERT_EQ(std::memcmp(&plain.order.key[n], &literal_keys[n], 4), 0)
                        << "frame " << frame << ", position " << n << ": the plain order's key";
                }
            }
            for (int n = 0; n < kFaces; ++n) {
                uint32_t path_key, plain_key;
                std::memcpy(&path_key, &on_path.order.key[n], 4);
                std::memcpy(&plain_key, &plain.order.key[n], 4);
                ASSERT_EQ(on_path.order.face[n], plain.order.face[n]) << "frame " << frame << " position " << n;
                ASSERT_EQ(path_key, plain_key) << "frame " << frame << " position " << n;
            }
            // The plain path's frame is the one expected.
            const frame_pixels expected{plain_frame, kBufferWidth, kBufferHeight, bytes,
                                        bytes == 2 ? pixel_format::rgb565 : pixel_format::xrgb8888};
            const std::string name = std::string("ringspin_") + cpu_path_name(path) + "_" +
                                     std::to_string(bytes * 8) + "bits_frame" + std::to_string(frame);
            ASSERT_TRUE(same_frame(name, expected, path_frame)) << "frame " << frame << " on the " << cpu_path_name(path)
                                                                << " path against the plain one";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllPaths, EngineAgainstPlainPath,
    ::testing::Combine(::testing::ValuesIn(kCpuPaths), ::testing::Values(2, 4)),
    [](const ::testing::TestParamInfo<std::tuple<cpu_path, int>>& info) {
        return std::string(cpu_path_name(std::get<0>(info.param))) + "_" +
               std::to_string(std::get<1>(info.param) * 8) + "bits";
    });
}  // namespace
