// The frame renderer, watched through its stages' outputs: which faces
// reach the fill list with which corners and colours, in which order, how
// the angles advance from frame to frame, and refresh, which draws the
// demo's frame from its globals.
#include "3d.h"
#include "frame_check.h"
#include "torus.h"
#include "trifill.h"
#include "xutils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace torus;  // the engine this file is about

namespace {
using call = std::array<int, 9>;  // x1, y1, x2, y2, x3, y3, r, g, b

constexpr int kPixels = kBufferWidth * kBufferHeight;
uint32_t pixels[kPixels];
engine e;

class TorusRefresh : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_3d(); }
    void SetUp() override { start_engine(e); }
    // One frame on the current path; the faces it filled, in order.
    static std::vector<call> draw()
    {
        draw_frame(e, torus_canvas(reinterpret_cast<uint8_t*>(pixels), 4), kernels_for(current_cpu_path()),
                   rotated_point3d);
        std::vector<call> calls;
        for (int n = 0; n < e.list.count; ++n) {
            const flat_triangle& t = e.list.faces[n];
            calls.push_back({t.x1, t.y1, t.x2, t.y2, t.x3, t.y3, t.r, t.g, t.b});
        }
        return calls;
    }
    static std::array<int, 2> screen_of(int vertex)
    {
        const point3d& p = rotated_point3d[vertex];
        return {int(p.x) + 160, int(p.y) + 100};
    }
    static std::array<int, 6> corners_of(int face)
    {
        const triangle& t = tore_triangle[face];
        const auto a = screen_of(int(t.a - rotated_point3d));
        const auto b = screen_of(int(t.b - rotated_point3d));
        const auto c = screen_of(int(t.c - rotated_point3d));
        return {a[0], a[1], b[0], b[1], c[0], c[1]};
    }
};

TEST_F(TorusRefresh, FirstFrameScreenPositions)
{
    draw();
    const struct {
        int vertex, x, y;
    } cases[] = {{0, 160, 150}, {84, 160, 4}, {168, 160, 196}};
    for (const auto& c : cases) {
        EXPECT_EQ(screen_of(c.vertex), (std::array<int, 2>{c.x, c.y})) << "vertex " << c.vertex;
        EXPECT_EQ(e.turned.screen_x[c.vertex], c.x) << "vertex " << c.vertex;
        EXPECT_EQ(e.turned.screen_y[c.vertex], c.y) << "vertex " << c.vertex;
    }
    // With all angles 0 the transform only flips z.
    for (int i = 0; i < kVertices; ++i) {
        EXPECT_EQ(rotated_point3d[i].x, tore_point3d[i].x) << i;
        EXPECT_EQ(rotated_point3d[i].y, tore_point3d[i].y) << i;
        EXPECT_EQ(rotated_point3d[i].z, -tore_point3d[i].z) << i;
    }
}

TEST_F(TorusRefresh, FirstFrameFaceZeroDrawnAndFace336Culled)
{
    const std::vector<call> calls = draw();
    const call face0 = {160, 150, 160, 146, 190, 139, 147, 215, 151};
    EXPECT_EQ(std::count(calls.begin(), calls.end(), face0), 1);

    const auto c336 = corners_of(336);
    const auto same_corners = [&](const call& k) { return std::equal(c336.begin(), c336.end(), k.begin()); };
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), same_corners), 0);
}

TEST_F(TorusRefresh, DrawsFacesFarToNearAndOnlyThoseTurnedToTheViewer)
{
    for (int frame = 1; frame <= 60; ++frame) {
        const std::vector<call> calls = draw();
        list_by_depth(e.order, tore_triangle, tore_Ztriangle);
        // Keys ascend, each is its face's corner a, and every face is listed once.
        std::vector<int> seen(kFaces, 0);
        for (int n = 0; n < kFaces; ++n) {
            const Ztriangle& z = tore_Ztriangle[n];
            ASSERT_EQ(z.z, z.triangle->a->z) << "frame " << frame;
            if (n > 0) {
                ASSERT_LE(tore_Ztriangle[n - 1].z, z.z) << "frame " << frame << " position " << n;
            }
            ++seen[z.triangle - tore_triangle];
        }
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kFaces) << "frame " << frame;

        // The calls are the listed faces with a positive nz, in list order.
        size_t next = 0;
        for (int n = 0; n < kFaces; ++n) {
            const triangle& t = *tore_Ztriangle[n].triangle;
            const float nz = (t.a->x - t.c->x) * (t.b->y - t.c->y) - (t.a->y - t.c->y) * (t.b->x - t.c->x);
            if (!(nz > 0))
                continue;
            ASSERT_LT(next, calls.size()) << "frame " << frame;
            const auto corners = corners_of(int(&t - tore_triangle));
            EXPECT_TRUE(std::equal(corners.begin(), corners.end(), calls[next].begin()))
                << "frame " << frame << " call " << next;
            ++next;
        }
        EXPECT_EQ(next, calls.size()) << "frame " << frame;

        // Every corner on the screen, well inside the buffer; blue from a positive nz.
        for (const call& k : calls) {
            for (int i = 0; i < 6; i += 2) {
                EXPECT_GE(k[i], 64);
                EXPECT_LE(k[i], 256);
                EXPECT_GE(k[i + 1], 4);
                EXPECT_LE(k[i + 1], 196);
            }
            EXPECT_GE(k[8], 128);
        }
    }
}

TEST_F(TorusRefresh, EachFrameTurnsByTheSummedFloatAngles)
{
    float ax = 0, ay = 0, az = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        draw();
        if (frame <= 5 || frame % 50 == 0) {
            for (int i = 0; i < kVertices; ++i) {
                point3d p = tore_point3d[i];
                rotate3d(&p.x, &p.y, &p.z, ax, ay, az);
                ASSERT_EQ(rotated_point3d[i].x, p.x) << "frame " << frame << " vertex " << i;
                ASSERT_EQ(rotated_point3d[i].y, p.y) << "frame " << frame << " vertex " << i;
                ASSERT_EQ(rotated_point3d[i].z, p.z) << "frame " << frame << " vertex " << i;
            }
        }
        // Each sum in double, rounded to float, never wrapped.
        ax = float(double(ax) + 0.06);
        ay = float(double(ay) + 0.04);
        az = float(double(az) + 0.08);
    }
}

// The angles are plain float sums until the first one reaches 2048 radians:
// az, at the step after frame 25 607. So frames 1 to 25 607 are drawn as
// without the reduction.
TEST_F(TorusRefresh, AnglesArePlainSumsUntilTheFirstReduction)
{
    float ax = 0, ay = 0, az = 0;
    turn_angles a{0, 0, 0};
    for (int frame = 1; frame < 25607; ++frame) {
        a = advanced(a);
        ax = float(double(ax) + 0.06);
        ay = float(double(ay) + 0.04);
        az = float(double(az) + 0.08);
        ASSERT_TRUE(a.ax == ax && a.ay == ay && a.az == az) << "after frame " << frame;
    }
    ASSERT_LT(float(double(az) + 0.08), 2048.0f + 0.08f);
    ASSERT_GE(float(double(az) + 0.08), 2048.0f);
    a = advanced(a);
    EXPECT_LT(a.az, 2 * M_PI) << "az after frame 25 607";
    EXPECT_EQ(a.ax, float(double(ax) + 0.06));
}

struct angle_case {
    const char* name;
    float ax, ay, az;  // before a frame
};

// Each angle keeps turning by its step (modulo a turn) for ever: once it
// reaches 2048 radians whole turns are taken off, and the turn it stands for
// stays the same to within the float's rounding.
TEST_F(TorusRefresh, AnglesPastTheBoundLoseWholeTurnsAndKeepTurning)
{
    const angle_case cases[] = {
        {"just below the bound", 2047.9f, 2047.95f, 2047.9f},
        {"one step from the bound", 2047.95f, 2047.97f, 2047.93f},
        {"where plain sums stop turning", 1048576.0f, 1048576.0f, 2097152.0f},
        {"far beyond", 3e7f, 1e9f, 5e5f},
    };
    const double steps[3] = {0.06, 0.04, 0.08};
    const double turn = 2 * M_PI;
    for (const angle_case& c : cases) {
        turn_angles after{c.ax, c.ay, c.az};
        for (int frame = 0; frame < 10; ++frame) {
            const turn_angles before = after;
            after = advanced(after);
            const float was[3] = {before.ax, before.ay, before.az};
            const float now[3] = {after.ax, after.ay, after.az};
            for (int k = 0; k < 3; ++k) {
                const auto plain = float(double(was[k]) + steps[k]);
                SCOPED_TRACE(std::string(c.name) + ", frame " + std::to_string(frame) + ", angle " +
                             std::to_string(k));
                if (plain < 2048.0f) {
                    EXPECT_EQ(now[k], plain);
                    continue;
                }
                EXPECT_GE(now[k], 0.0f);
                EXPECT_LT(now[k], turn);
                EXPECT_NEAR(std::sin(double(now[k])), std::sin(double(plain)), 1e-6);
                EXPECT_NEAR(std::cos(double(now[k])), std::cos(double(plain)), 1e-6);
                // A run never stands beyond the bound before a step.
                if (was[k] >= 2048.0f)
                    continue;
                double moved = double(now[k]) - double(was[k]);
                moved -= turn * std::round(moved / turn);
                EXPECT_NEAR(moved, steps[k], steps[k] * 0.01);
            }
        }
    }
}

// refresh draws the demo's frame from the globals: into buffer, at the
// display's depth, the turned vertices into rotated_point3d; the same frame
// as the engine draws on a canvas of its own, and the region it reports
// holds every pixel it painted.
TEST(TorusDemoRefresh, DrawsIntoBufferAtTheDisplaysDepth)
{
    static uint32_t via_globals[kPixels];
    static uint32_t own[kPixels];
    static point3d own_points[kVertices];
    static engine own_engine;
    for (const int bits : {16, 32}) {
        buffer = reinterpret_cast<uint8_t*>(via_globals);
        depth = bits;
        init_3d();  // the demo's engine back at frame 1
        start_engine(own_engine);
        for (int frame = 1; frame <= 3; ++frame) {
            std::memset(via_globals, 0, sizeof via_globals);
            std::memset(own, 0, sizeof own);
            const buffer_region drawn = refresh();
            const buffer_region region = draw_frame(own_engine, torus_canvas(reinterpret_cast<uint8_t*>(own), bits / 8),
                                                    kernels_for(current_cpu_path()), own_points);
            const frame_pixels expected{own, kBufferWidth, kBufferHeight, bits / 8,
                                        bits == 16 ? pixel_format::rgb565 : pixel_format::xrgb8888};
            EXPECT_TRUE(same_frame("ringspin_refresh_" + std::to_string(bits) + "bits_frame" + std::to_string(frame),
                                   expected, via_globals))
                << bits << " bits, frame " << frame << ": refresh against the engine on a canvas of its own";
            EXPECT_EQ(std::memcmp(rotated_point3d, own_points, sizeof own_points), 0) << bits << " bits, frame " << frame;
            EXPECT_TRUE(drawn.x0 == region.x0 && drawn.x1 == region.x1 && drawn.y0 == region.y0 && drawn.y1 == region.y1);
            EXPECT_LT(std::count(via_globals, via_globals + kPixels, 0u), kPixels) << "nothing drawn";
        }
    }
    buffer = nullptr;
    depth = 0;
}

TEST(TorusColour, OneComponentOfTheNormal)
{
    const struct {
        float n;
        int colour;
    } cases[] = {
        {0.0f, 128},   {0.7f, 128},  {-3.9f, 128}, {-4.0f, 127},  {385.0f, 224}, {-385.0f, 32},
        {3.9f, 128},   {4.0f, 129},  {508.0f, 255}, {512.0f, 0},  {-512.0f, 0}, {-516.0f, 255},
        // Beyond the int range the conversion saturates instead of failing.
        {1e30f, 127},  {-1e30f, 128}, {NAN, 128},  {INFINITY, 127}, {-INFINITY, 128},
    };
    for (const auto& c : cases)
        EXPECT_EQ(colour_component(c.n), c.colour) << "component " << c.n;
}
}  // namespace
