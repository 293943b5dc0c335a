// The fast torus engine against the straightforward one, frame after frame,
// on every engine path the CPU has: every pixel of the 320 x 200 buffer and
// the sorted face list must be the same, bit for bit.
//
// A frame is a function of the three angles alone, which grow by fixed steps
// (until whole turns are taken off past 2048 radians), so the frames are drawn
// in ranges, the angles stepped through the frames between them by both
// engines (a wrong step would show in the next frame drawn). The early frames
// have small angles, made of few steps, and the most symmetric poses: frame 1
// has 563 equal depth keys (the sort's ties), no other frame up to 20000 more
// than 340 (each has 336, each vertex keying two faces); they hold the
// recorded frames 1, 2, 3 and 100. The long stretch from frame 9900 holds the
// last recorded frame, 10000, and frame 12800, where y crosses 512 and z 1024,
// both to a coarser float step. The late frames reach frame 20000 with the
// largest plain angles and the coarsest steps; the last range crosses frame
// 25600, where z first reaches 2048 radians and loses its whole turns. In
// every frame up to 51331 each vertex's two faces are both turned to the
// viewer or neither; frames 51332 (the even face drawn, the odd one not) and
// 77621 (the other way round) are the first two where they are not.
#include "3d.h"
#include "cpu_path.h"
#include "torus.h"
#include "torus_reference.h"
#include "trifill.h"
#include "xutils.h"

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
// The reference alone is some 20 times slower under the sanitizers.
const frame_range kRanges[] = {{1, 2000},       {9990, 10010},   {12790, 12810}, {19980, 20000},
                                {25590, 25610}, {51331, 51333}, {77620, 77622}};
#else
const frame_range kRanges[] = {{1, 2000}, {9900, 13000}, {19000, 20000}, {25500, 25700}, {51331, 51333}, {77620, 77622}};
#endif
constexpr int kPixels = kBufferWidth * kBufferHeight;

uint32_t fast_frame[kPixels];  // room for 32-bit pixels
uint32_t plain_frame[kPixels];

// Which face a sorted entry stands for, as an index into its own mesh.
int fast_face(int n)
{
    return int(tore_Ztriangle[n].triangle - tore_triangle);
}
int plain_face(int n)
{
    return int(reference::tore_Ztriangle[n].triangle - reference::tore_triangle);
}

class EngineAgainstReference : public ::testing::TestWithParam<std::tuple<cpu_path, int>> {};

TEST_P(EngineAgainstReference, EveryPixelAndTheFaceOrder)
{
    const cpu_path path = std::get<0>(GetParam());
    const int bytes = std::get<1>(GetParam());
    if (!cpu_path_available(path))
        GTEST_SKIP() << cpu_path_name(path) << " is not available on this CPU";
    const cpu_path before = current_cpu_path();
    ASSERT_TRUE(set_cpu_path(path));

    const size_t frame_bytes = size_t(kPixels) * bytes;
    buffer = reinterpret_cast<uint8_t*>(fast_frame);
    trifill = bytes == 2 ? trifill16 : trifill32;
    init_3d();
    reset_angles();
    reference::init_3d();
    reference::reset_angles();
    int frame = 1;
    for (const frame_range& range : kRanges) {
        for (; frame < range.first; ++frame) {
            advance_angles();
            reference::advance_angles();
        }
        for (; frame <= range.last; ++frame) {
            std::memset(fast_frame, 0, frame_bytes);
            std::memset(plain_frame, 0, frame_bytes);
            refresh();
            reference::refresh(reinterpret_cast<uint8_t*>(plain_frame), bytes);

            for (int n = 0; n < kFaces; ++n) {
                uint32_t fast_key, plain_key;
                std::memcpy(&fast_key, &tore_Ztriangle[n].z, 4);
                std::memcpy(&plain_key, &reference::tore_Ztriangle[n].z, 4);
                ASSERT_EQ(fast_face(n), plain_face(n)) << "frame " << frame << " position " << n;
                ASSERT_EQ(fast_key, plain_key) << "frame " << frame << " position " << n;
            }
            if (std::memcmp(fast_frame, plain_frame, frame_bytes) != 0) {
                const auto* a = reinterpret_cast<const uint8_t*>(fast_frame);
                const auto* b = reinterpret_cast<const uint8_t*>(plain_frame);
                size_t at = 0;
                while (a[at] == b[at])
                    ++at;
                const size_t pixel = at / bytes;
                FAIL() << "frame " << frame << ": first differing pixel at x " << pixel % kBufferWidth
                       << ", y " << pixel / kBufferWidth;
            }
        }
    }
    set_cpu_path(before);
}

INSTANTIATE_TEST_SUITE_P(
    AllPaths, EngineAgainstReference,
    ::testing::Combine(::testing::ValuesIn(kCpuPaths), ::testing::Values(2, 4)),
    [](const ::testing::TestParamInfo<std::tuple<cpu_path, int>>& info) {
        return std::string(cpu_path_name(std::get<0>(info.param))) + "_" +
               std::to_string(std::get<1>(info.param) * 8) + "bits";
    });
}  // namespace
