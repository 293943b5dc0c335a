// Every engine path writes only inside its grids and buffers, checked in the
// plain build: guard bands of a known byte around the tube's grids (kept by
// the engine itself), around the tube's surface, the torus frame at both
// depths and the face order's lists, looked at after every frame on each
// path this CPU has; and what a torus frame paints, against the region the
// engine reports. The sanitizer build sees the same writes; this one sees
// them where it does not run.
#include "camera.h"
#include "cpu_path.h"
#include "every_path.h"
#include "guarded_block.h"
#include "torus.h"
#include "trifill.h"
#include "tube.h"
#include "xutils.h"
#include "zsort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {
// The tube's frames: the start of the flight and those where alpha passes
// 32768 and its fixed-point form wraps.
struct frame_range {
    long first, last;
};
const frame_range kTubeFrames[] = {{1, 300}, {80400, 80600}};
constexpr int kTorusFrames = 300;

class EnginePaths : public on_every_path {
protected:
    void TearDown() override
    {
        on_every_path::TearDown();
        buffer = nullptr;
        tube::texture = nullptr;
    }
};

void reset_grid_guards()
{
    for (int b = 0; b < tube::kGuardBands; ++b)
        std::memset(tube::guard_band(b), kGuardByte, tube::kGuardFloats * sizeof(float));
}

// "" while the engine's bands around alpha and zede are intact.
std::string grid_damage()
{
    static const char* const kBands[] = {"before alpha", "between alpha and zede", "after zede"};
    for (int b = 0; b < tube::kGuardBands; ++b) {
        const long at = first_changed_byte(tube::guard_band(b), tube::kGuardFloats * sizeof(float));
        if (at >= 0)
            return std::string("written ") + kBands[b] + ", byte " + std::to_string(at) + " of its band";
    }
    return "";
}

// Line 0 of the tube's surface is never drawn: a guard of its own.
bool line0_untouched(const uint8_t* surface)
{
    return first_changed_byte(surface, tube::kScreenSide * sizeof(tube::word)) < 0;
}

TEST_P(EnginePaths, TubeFramesStayInTheirGridsAndSurface)
{
    std::vector<tube::word> texels(tube::kTexels);
    for (int k = 0; k < tube::kTexels; ++k)
        texels[k] = static_cast<tube::word>(k);
    tube::texture = texels.data();
    guarded_block<tube::word> surface(size_t{tube::kScreenSide} * tube::kScreenLines);
    buffer = reinterpret_cast<uint8_t*>(surface.data());
    reset_grid_guards();

    camera_state camera;
    long frame = 0;
    for (const frame_range& range : kTubeFrames) {
        while (frame < range.last) {
            const camera_view v = advance_camera(camera);
            ++frame;
            if (frame < range.first)
                continue;
            tube::do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
            ASSERT_EQ(grid_damage(), "") << "ray casting, frame " << frame;
            tube::refresh();
            ASSERT_EQ(surface.damage(), "") << "texturing, frame " << frame;
            ASSERT_TRUE(line0_untouched(buffer)) << "texturing, frame " << frame;
            ASSERT_EQ(grid_damage(), "") << "texturing, frame " << frame;
        }
    }
}

// Grids of values at and beyond every limit of the texturer's arithmetic.
TEST_P(EnginePaths, TubeExtremeGridsStayInTheSurface)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float extremes[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, 32767.9f, -32768.0f, 1e9f, -1e9f, 0.0f, 101.0f};
    constexpr int kCount = static_cast<int>(std::size(extremes));
    std::vector<tube::word> texels(tube::kTexels, 0);
    tube::texture = texels.data();
    guarded_block<tube::word> surface(size_t{tube::kScreenSide} * tube::kScreenLines);
    buffer = reinterpret_cast<uint8_t*>(surface.data());
    for (int round = 0; round < kCount; ++round) {
        for (int j = 0; j < tube::kGrid; ++j)
            for (int i = 0; i < tube::kGrid; ++i) {
                tube::alpha[j][i] = extremes[(i * 7 + j * 3 + round) % kCount];
                tube::zede[j][i] = extremes[(i * 3 + j * 5 + round * 7) % kCount];
            }
        tube::refresh();
        ASSERT_EQ(surface.damage(), "") << "round " << round;
        ASSERT_TRUE(line0_untouched(buffer)) << "round " << round;
    }
}

// The torus frame as the driver has it drawn, at 16 and 32 bits.
TEST_P(EnginePaths, TorusFramesStayInTheirBuffer)
{
    static torus::engine e;
    static point3d points[kVertices];
    for (const int bytes : {2, 4}) {
        guarded_block<uint8_t> frame(size_t{kBufferWidth} * kBufferHeight * bytes);
        std::memset(frame.data(), 0, frame.size());
        torus::init_3d();
        torus::start_engine(e);
        for (int n = 1; n <= kTorusFrames; ++n) {
            torus::draw_frame(e, torus_canvas(frame.data(), bytes), torus::kernels_for(GetParam()), points);
            ASSERT_EQ(frame.damage(), "") << bytes * 8 << " bits, frame " << n;
        }
    }
}

// What a frame paints lies in the region that the engine reports for it,
// the only part of the buffer that the driver copies from and clears. A
// byte is painted where the frame drawn on a zeroed buffer and the same
// frame drawn on a buffer of other bytes agree.
TEST_P(EnginePaths, TorusFramesPaintOnlyTheirDrawnRegion)
{
    constexpr uint8_t kUnpainted = 0xA5;
    constexpr int kFrames = 1000;
    static torus::engine e;
    static point3d points[kVertices];
    const torus::torus_kernels& kernels = torus::kernels_for(GetParam());
    for (const int bytes : {2, 4}) {
        const size_t line_bytes = size_t{kBufferWidth} * bytes;
        std::vector<uint8_t> zeroed(line_bytes * kBufferHeight);
        std::vector<uint8_t> marked(zeroed.size());
        torus::init_3d();
        torus::start_engine(e);
        for (int n = 1; n <= kFrames; ++n) {
            const torus::turn_angles angles = e.angles;
            std::memset(zeroed.data(), 0, zeroed.size());
            torus::draw_frame(e, torus_canvas(zeroed.data(), bytes), kernels, points);
            e.angles = angles;
            std::memset(marked.data(), kUnpainted, marked.size());
            const buffer_region r = torus::draw_frame(e, torus_canvas(marked.data(), bytes), kernels, points);
            for (int y = 0; y < kBufferHeight; ++y) {
                for (int x = 0; x < kBufferWidth; ++x) {
                    if (y >= r.y0 && y < r.y1 && x >= r.x0 && x < r.x1)
                        continue;
                    const size_t at = y * line_bytes + size_t(x) * bytes;
                    ASSERT_NE(std::memcmp(&zeroed[at], &marked[at], bytes), 0)
                        << bytes * 8 << " bits, frame " << n << ": pixel (" << x << ", " << y
                        << ") painted outside columns " << r.x0 << " to " << r.x1 - 1 << ", lines " << r.y0
                        << " to " << r.y1 - 1;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, EnginePaths, ::testing::ValuesIn(kCpuPaths), path_name);

// The face order's lists: every length past the mesh's 672 faces, then up to
// the fast method's capacity and past it, where the literal sort takes over;
// many equal keys, and adjacent pairs as the mesh has.
std::vector<int> list_lengths()
{
    std::vector<int> lengths;
    for (int count = 0; count <= 700; ++count)
        lengths.push_back(count);
    for (const int count : {1000, 2048, kSortCapacity - 1, kSortCapacity, kSortCapacity + 1})
        lengths.push_back(count);
    return lengths;
}

TEST(FaceOrderGuards, ListsOfEveryLengthStayInPlace)
{
    std::mt19937 rng(22);
    for (const int count : list_lengths()) {
        guarded_block<float> keys(count);
        guarded_block<uint16_t> faces(count);
        const bool pairs = count % 3 == 0;
        for (int n = 0; n < count; ++n) {
            keys.data()[n] = pairs && n % 2 == 1 ? keys.data()[n - 1] : static_cast<float>(rng() % 50) - 25;
            faces.data()[n] = static_cast<uint16_t>(n);
        }
        static sort_state state;
        exchange_sort(torus::kernels_for(current_cpu_path()).sort, state, keys.data(), faces.data(), count,
                      keys.data(), faces.data());
        ASSERT_EQ(keys.damage(), "") << "keys, " << count << " entries";
        ASSERT_EQ(faces.damage(), "") << "faces, " << count << " entries";
    }
}
}  // namespace
