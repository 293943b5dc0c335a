// Tests of the tube flight's camera path: the first frames' values and the
// ranges the eye and the screen vectors keep over a long run.
#include "camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
// An angle as the path stores it: a double step rounded to single precision.
double f(double v) { return static_cast<float>(v); }

struct expected_value {
    const char* name;
    float got;
    double want;  // evaluated in double, compared after rounding to float
};

void expect_all(const expected_value* rows, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        EXPECT_EQ(rows[k].got, static_cast<float>(rows[k].want)) << rows[k].name;
}

TEST(TubeCamera, FirstFrameValues)
{
    camera_state st;
    const camera_view v = advance_camera(st);
    const double aa = f(0.004), thet = f(0.006203), eaa = f(0.002);
    const expected_value rows[] = {
        {"Xd", v.Xd, 0.0},
        {"Z", v.Z, 0.0},
        {"dalpha", v.dalpha, 0.01},
        {"cx", v.cx, 4 * std::cos(aa) * std::cos(thet)},
        {"cy", v.cy, 4 * std::sin(aa) * std::cos(thet)},
        {"cz", v.cz, 4 * std::sin(thet)},
        {"vx1", v.vx1, 0.0},
        {"vy1", v.vy1, 2 * std::cos(eaa)},
        {"vz1", v.vz1, 2 * std::sin(eaa)},
        {"vx2", v.vx2, 0.0},
        {"vy2", v.vy2, -2 * std::sin(eaa)},
        {"vz2", v.vz2, 2 * std::cos(eaa)},
    };
    expect_all(rows, std::size(rows));
}

// The eye moves with the angles from before the advance: the second frame
// swings and travels by the first frame's angles.
TEST(TubeCamera, SecondFrameEyeUsesAnglesBeforeTheStep)
{
    camera_state st;
    advance_camera(st);
    const camera_view v = advance_camera(st);
    const double a = f(0.004), th = f(0.006203), d = f(0.01);
    const expected_value rows[] = {
        {"Xd", v.Xd, 0.9 * std::sin(d)},
        {"Z", v.Z, 700 * std::sin(0.12001 * d + 0.1 * a - 0.2 * th)},
        {"dalpha", v.dalpha, f(d + 0.01)},
    };
    expect_all(rows, std::size(rows));
}

// The angles are kept in single precision, each step added in double and
// the sum rounded: they drift away from n times the step as they grow.
TEST(TubeCamera, AnglesAccumulateInSinglePrecision)
{
    camera_state st;
    float aa = 0, thet = 0, eaa = 0, dalpha = 0;
    for (int n = 0; n < 1000; ++n) {
        advance_camera(st);
        aa = static_cast<float>(aa + 0.004);
        thet = static_cast<float>(thet + 0.006203);
        eaa = static_cast<float>(eaa + 0.002);
        dalpha = static_cast<float>(dalpha + 0.01);
    }
    EXPECT_EQ(st.aa, aa);
    EXPECT_EQ(st.thet, thet);
    EXPECT_EQ(st.eaa, eaa);
    EXPECT_EQ(st.dalpha, dalpha);
    EXPECT_NE(st.dalpha, 10.0f);  // a double accumulator would land on it
}

TEST(TubeCamera, PathStaysInItsRanges)
{
    camera_state st;
    for (int n = 0; n < 40000; ++n) {
        const camera_view v = advance_camera(st);
        ASSERT_LE(std::fabs(v.Xd), 0.9f) << n;
        ASSERT_LE(std::fabs(v.Z), 700.0f) << n;
        ASSERT_NEAR(std::hypot(v.cx, v.cy, v.cz), 4.0, 1e-5) << n;
        ASSERT_NEAR(std::hypot(v.vx1, v.vy1, v.vz1), 2.0, 1e-5) << n;
        ASSERT_NEAR(std::hypot(v.vx2, v.vy2, v.vz2), 2.0, 1e-5) << n;
        // V1 and V2 are perpendicular to each other; to c only up to one step.
        ASSERT_NEAR(v.vx1 * v.vx2 + v.vy1 * v.vy2 + v.vz1 * v.vz2, 0.0, 1e-5) << n;
        ASSERT_NEAR(v.cx * v.vx1 + v.cy * v.vy1 + v.cz * v.vz1, 0.0, 0.1) << n;
    }
}
}  // namespace
