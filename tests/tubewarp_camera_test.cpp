// Tests of the tube flight's camera path: the first frames' values, the
// views of frames along the flight as recorded, and the ranges the eye and
// the screen vectors keep over a long run.
#include "camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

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

// The view that do_precalc receives in frames along the flight, written down
// from this camera as the frame pictures were made with it (hexadecimal
// floats, exact): the first frames, the frames the page tests show, those
// around alpha's passage beyond 32768 and far beyond. A change in a step's
// rounding or in the order of an expression moves them.
struct recorded_view {
    long frame;
    camera_view view;
};

const recorded_view kRecordedFlight[] = {
    {1, {0x0p+0, 0x0p+0, 0x1.47ae14p-7, 0x1.fffc6ep+1, 0x1.062366p-6, 0x1.968468p-6,
         -0x0p+0, 0x1.ffffbcp+0, 0x1.0624d2p-8, 0x0p+0, -0x1.0624d2p-8, 0x1.ffffbcp+0}},
    {2, {0x1.26e836p-7, 0x1.01b08ap-2, 0x1.47ae14p-6, 0x1.fff1b8p+1, 0x1.061efcp-5, 0x1.968266p-5,
         -0x1.07c46cp-7, 0x1.fffde4p+0, 0x1.062366p-7, -0x1.95764ep-7, -0x1.07c46cp-7, 0x1.fffc6ep+0}},
    {3, {0x1.26e47p-6, 0x1.01b088p-1, 0x1.eb851ep-6, 0x1.ffdfdep+1, 0x1.892374p-5, 0x1.30df4cp-4,
         -0x1.08935p-6, 0x1.fff95ep+0, 0x1.892ef2p-7, -0x1.94ea8cp-6, -0x1.8fb47cp-7, 0x1.fff38ep+0}},
    {629, {-0x1.71fdc4p-9, 0x1.39671ep+7, 0x1.92902ap+2, 0x1.2cce14p+1, -0x1.b29c78p+0, -0x1.60c234p+1,
           -0x1.6a486ep+0, 0x1.13fb0ep-2, -0x1.63279p+0, 0x1.8f5f3ap-1, 0x1.c93f6ap+0, -0x1.cb761ap-2}},
    {10000, {-0x1.d841ep-2, -0x1.330a44p+8, 0x1.900306p+6, -0x1.da8786p+0, 0x1.083344p+1, -0x1.70d8aep+1,
             -0x1.7d213ep+0, 0x1.c9329ap-2, 0x1.4235eap+0, 0x1.f13b2ap-1, 0x1.a7e3a2p+0, 0x1.1f6af2p-1}},
    {80501, {0x1.b1d158p-1, -0x1.d951f6p+8, 0x1.92be08p+9, -0x1.0d7c42p-1, -0x1.df64a2p+1, 0x1.4d6408p+0,
             0x1.8e5da6p+0, 0x1.b70398p-3, 0x1.3ceb14p+0, -0x1.3a1d94p+0, 0x1.5da658p-1, 0x1.6c921p+0}},
    {100000, {0x1.cc0804p-1, -0x1.599e12p+9, 0x1.f4552p+9, -0x1.fb11dp-4, -0x1.1d6f2ap-3, -0x1.ff7196p+1,
              0x1.d39c2ap+0, 0x1.9f59f2p-1, -0x1.2dc43p-4, 0x1.a025b8p-1, -0x1.d3bc92p+0, 0x1.0f2834p-5}},
    {1000000, {0x1.0915aep-1, 0x1.3b1c58p+8, 0x1.3449cap+13, -0x1.fc14a8p+1, 0x1.f9a704p-2, 0x1.b6c4aep-7,
               -0x1.057bb8p-2, -0x1.fad254p+0, -0x1.fa99e8p-4, 0x1.c3c5ap-9, -0x1.004c1ep-3, 0x1.fefef6p+0}},
};

TEST(TubeCamera, ViewsAlongTheFlightAsRecorded)
{
    static const char* const kFields[] = {"Xd", "Z", "dalpha", "cx", "cy", "cz",
                                          "vx1", "vy1", "vz1", "vx2", "vy2", "vz2"};
    static_assert(sizeof(camera_view) == sizeof kFields / sizeof kFields[0] * sizeof(float));
    camera_state st;
    long frame = 0;
    for (const recorded_view& row : kRecordedFlight) {
        camera_view v{};
        while (frame < row.frame) {
            v = advance_camera(st);
            ++frame;
        }
        float got[std::size(kFields)], want[std::size(kFields)];
        std::memcpy(got, &v, sizeof got);
        std::memcpy(want, &row.view, sizeof want);
        // Bit for bit: -0 is not 0 here.
        for (size_t k = 0; k < std::size(kFields); ++k)
            EXPECT_EQ(std::memcmp(&got[k], &want[k], sizeof(float)), 0)
                << "frame " << row.frame << ", " << kFields[k] << ": " << std::hexfloat << got[k]
                << " instead of " << want[k];
    }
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
