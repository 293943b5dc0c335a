// Tests of the grid ray casting: chosen rays against the tube wall, the axis
// limit and where the 33 x 33 nodes look.
#include "tube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tube;  // the engine this file is about

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kDenormMin = std::numeric_limits<float>::denorm_min();
constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();

struct vec { float x, y, z; };

void clear_grids()
{
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            alpha[j][i] = zede[j][i] = kUnset;
}

// With V1 = V2 = 0 every node's direction is exactly c.
void cast_everywhere(float Xd, float Z, float dalpha, vec d)
{
    clear_grids();
    do_precalc(Xd, Z, dalpha, d.x, d.y, d.z, 0, 0, 0, 0, 0, 0);
}

struct ray_case {
    const char* name;
    float Xd, Z, dalpha;
    vec dir;
    double alpha, zede;  // expected, compared after rounding to float
    float tolerance;     // 0: exact
};

// t is the distance in units of the direction: hit = (Xd, 0) + t (x, y).
const ray_case kRays[] = {
    {"t 1", 0, 0, 0, {1, 0, 0.5f}, 0, 4, 0},
    {"roll and eye depth", 0, 10, 0.5f, {1, 0, 0.5f}, 0.5 * 128 / kPi, 14, 0},
    {"forwards to X=1, t 0.5", 0.5f, 7, 0, {1, 0, 0}, 0, 7, 0},
    {"backwards to X=-1, t 1.5, Y +0", 0.5f, 7, 0, {-1, 0, 0}, 128, 7, 0},
    // An exact -0 cannot survive the row sums (x + +0 is +0), but t*y
    // underflows to -0 here: t = 0.375.
    {"backwards to X=-1, Y -0", 0.5f, 7, 0, {-4, -kDenormMin, 0}, -128, 7, 0},
    {"along the axis", 0, 0, 0, {0, 0, 1}, 0, 1000, 0},
    {"prec1 0.000009", 0, 0, 0, {0.003f, 0, 1}, 0, 1000, 0},
    // x*x is 0.00001f, just below 0.00001 in double.
    {"prec1 0.00001f", 0, 0, 0, {0x1.9e7c6ep-9f, 0, 1}, 0, 1000, 0},
    {"prec1 0.00001024, t 312.5", 0, 0, 0, {0.0032f, 0, 1}, 0, 2500, 0.001f},
    {"sideways up, quarter turn", 0, 0, 0, {0, 2, 0}, 64, 0, 0},
    {"sideways down, eye off axis", 0.5f, 0, 0, {0, -1, 3}, -128 * std::atan2(std::sqrt(0.75), 0.5) / kPi,
     8 * 3 * std::sqrt(0.75), 0.0001f},
};

TEST(TubePrecalc, RaysAgainstTheWall)
{
    for (const ray_case& c : kRays) {
        cast_everywhere(c.Xd, c.Z, c.dalpha, c.dir);
        for (const auto& [j, i] : {std::pair{0, 0}, {16, 15}, {32, 32}, {5, 27}}) {
            const float want_alpha = static_cast<float>(c.alpha);
            const float want_zede = static_cast<float>(c.zede);
            if (c.tolerance == 0) {
                EXPECT_EQ(alpha[j][i], want_alpha) << c.name << " node " << i << "," << j;
                EXPECT_EQ(zede[j][i], want_zede) << c.name << " node " << i << "," << j;
            } else {
                EXPECT_NEAR(alpha[j][i], want_alpha, c.tolerance) << c.name;
                EXPECT_NEAR(zede[j][i], want_zede, c.tolerance) << c.name;
            }
        }
    }
}

// The sign of a zero angle decides the side of the seam.
TEST(TubePrecalc, SeamSideFollowsTheSignOfY)
{
    cast_everywhere(0.5f, 0, 0, {-1, 0, 0});
    EXPECT_FALSE(std::signbit(alpha[3][3]));
    cast_everywhere(0.5f, 0, 0, {-4, -kDenormMin, 0});
    EXPECT_TRUE(std::signbit(alpha[3][3]));
}

// With c = (1, 0, 2^-10), V1 = (0, 0, 2), V2 = (0, 0, 64) and the eye on the
// axis, node (i, j) looks along (1, 0, 2 (j - 16) + (i + 1) / 16) exactly, so
// zede = 16 (j - 16) + (i + 1) / 2 shows where each node looks.
TEST(TubePrecalc, NodeLayout)
{
    struct node { int i, j; float zede; };
    const node rows[] = {
        {0, 0, -255.5f},  {32, 0, -239.5f},  {0, 16, 0.5f},   {15, 16, 8.0f},
        {16, 16, 8.5f},   {31, 16, 16.0f},   {32, 16, 16.5f}, {0, 32, 256.5f},
        {32, 32, 272.5f}, {7, 3, -204.0f},
    };
    clear_grids();
    do_precalc(0, 0, 0, 1, 0, 0x1p-10f, 0, 0, 2, 0, 0, 64);
    for (const node& n : rows) {
        EXPECT_EQ(zede[n.j][n.i], n.zede) << "node " << n.i << "," << n.j;
        EXPECT_EQ(alpha[n.j][n.i], 0.0f) << "node " << n.i << "," << n.j;
    }
}

// The columns look along V1 and the rows along V2, in the XY plane too: with
// c = (1, 0, 0), V1 = (0, 32, 0) and V2 = (0, 0, 32) column i looks
// (i + 1) - 1/64 across, so its angle is atan(i + 1 - 1/64).
TEST(TubePrecalc, ColumnsTurnAroundTheTube)
{
    clear_grids();
    do_precalc(0, 0, 0, 1, 0, 0, 0, 32, 0, 0, 0, 32);
    for (const int i : {0, 1, 10, 32}) {
        const double y = i + 1 - 1.0 / 64;
        EXPECT_NEAR(alpha[16][i], std::atan(y) * 128 / kPi, 1e-4) << "column " << i;
        EXPECT_NEAR(alpha[0][i], alpha[16][i], 1e-4) << "column " << i;
        // t = 1 / |d|: the depth grows with the row.
        EXPECT_NEAR(zede[32][i], 8 * 16 / std::hypot(1.0, y), 1e-3) << "column " << i;
        EXPECT_NEAR(zede[0][i], -8 * 16 / std::hypot(1.0, y), 1e-3) << "column " << i;
    }
}

// Every node is rewritten on every call, whatever the eye: an eye outside the
// wall gives NaN, never a leftover.
TEST(TubePrecalc, RewritesEveryNode)
{
    struct call { const char* name; float Xd; bool finite; };
    const call rows[] = {{"inside", 0.3f, true}, {"on the wall", 1.0f, false}, {"outside", 1.5f, false}};
    for (const call& c : rows) {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
                alpha[j][i] = zede[j][i] = 12345.0f;
        do_precalc(c.Xd, 0, 0, 0.2f, 3.9f, 0.5f, 1.9f, -0.2f, 0.1f, 0.1f, 0.1f, 1.99f);
        int unchanged = 0;
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
                unchanged += (alpha[j][i] == 12345.0f) + (zede[j][i] == 12345.0f);
        EXPECT_EQ(unchanged, 0) << c.name;
        if (c.finite) {
            EXPECT_TRUE(std::isfinite(alpha[10][10]) && std::isfinite(zede[10][10])) << c.name;
        }
    }
}
}  // namespace
