// Every path of the tube engine against its plain path: from the same
// camera, the grids and every pixel of the surface must match bit for bit on
// each path this CPU can run, over the start of the flight, the frames where
// alpha passes 32768 and its fixed-point form wraps, and far beyond; on grids
// made to sit on the texturing's edges; on surfaces at every alignment. A
// picture that differs is written out with the plain path's and their
// difference. Also the guarded arc tangent against the library's on random
// arguments.
#include "camera.h"
#include "cpu_path.h"
#include "every_path.h"
#include "frame_check.h"
#include "node_alpha.h"
#include "random_cases.h"
#include "texture.h"
#include "tube.h"
#include "xutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace tube;  // the engine this file is about

namespace {
constexpr int kLine = kScreenSide;
constexpr size_t kSurfaceWords = size_t{kLine} * kScreenLines;

struct frame_range {
    int first, last;  // frames drawn, 1 being the first of the flight
};

// Sanitized builds run a shorter stretch of each range.
#ifdef TUBE_DIFFERENTIAL_SHORT
const frame_range kRanges[] = {{1, 1000}, {79700, 80700}, {100000, 100000}};
constexpr int kRandomArguments = 200000;
#else
const frame_range kRanges[] = {{1, 5000}, {79000, 81000}, {100000, 100000}};
constexpr int kRandomArguments = 4000000;
#endif

// Each texel tells where it was read: (row << 8) | column.
std::vector<word> coordinate_texture()
{
    std::vector<word> t(kTexels);
    for (int v = 0; v < kTextureSide; ++v)
        for (int u = 0; u < kTextureSide; ++u)
            t[v * kTextureSide + u] = static_cast<word>(v << 8 | u);
    return t;
}

struct texture_case {
    std::string name;
    std::vector<word> texels;
};

std::vector<texture_case> textures()
{
    std::vector<texture_case> all;
    all.push_back({"coordinates", coordinate_texture()});
#ifdef TUBE_TEXTURE_DATA
    data_file_error error;
    word* loaded = load_texture(TUBE_TEXTURE_DATA, error);
    EXPECT_NE(loaded, nullptr) << data_file_message(kTextureRole, error);
    if (loaded != nullptr) {
        all.push_back({"texture_data", std::vector<word>(loaded, loaded + kTexels)});
        std::free(loaded);
    }
#endif
    return all;
}

bool same_bits(const void* a, const void* b, size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

std::string first_grid_difference(const float (&got)[kGrid][kGrid], const float (&want)[kGrid][kGrid])
{
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            if (!same_bits(&got[j][i], &want[j][i], sizeof(float)))
                return "[" + std::to_string(j) + "][" + std::to_string(i) + "] " +
                       std::to_string(got[j][i]) + " instead of " + std::to_string(want[j][i]);
    return "nowhere";
}

// The whole surface, line 0 too (never drawn: both start alike).
frame_pixels whole_surface(const word* surface)
{
    return {surface, kLine, kScreenLines, 2, pixel_format::rgb565};
}

struct grids {
    float alpha[kGrid][kGrid];
    float zede[kGrid][kGrid];
};

class TubeDifferential : public on_every_path {
protected:
    void TearDown() override
    {
        on_every_path::TearDown();
        buffer = nullptr;
        texture = nullptr;
    }

    // What the plain path makes of the same input, then back to the path
    // under test.
    template <class F>
    void on_plain_path(F draw)
    {
        ASSERT_TRUE(set_cpu_path(cpu_path::scalar));
        draw();
        ASSERT_TRUE(set_cpu_path(GetParam()));
    }

    std::string picture_name(const std::string& what) const
    {
        return std::string("tubewarp_") + cpu_path_name(GetParam()) + "_" + what;
    }
};

void precalc(const camera_view& v)
{
    do_precalc(v.Xd, v.Z, v.dalpha, v.cx, v.cy, v.cz, v.vx1, v.vy1, v.vz1, v.vx2, v.vy2, v.vz2);
}

TEST_P(TubeDifferential, FramesMatchPlainPath)
{
    const std::vector<texture_case> cases = textures();
    // Line 0 is never drawn; every surface starts alike so it is compared too.
    std::vector<word> fast(kSurfaceWords, 0x5A5A);
    std::vector<std::vector<word>> plain(cases.size(), std::vector<word>(kSurfaceWords, 0x5A5A));
    grids want{};

    camera_state st;
    int frame = 0;
    int failures = 0;
    for (const frame_range& range : kRanges) {
        while (frame < range.last && failures < 5) {
            const camera_view v = advance_camera(st);
            ++frame;
            if (frame < range.first)
                continue;

            // The plain path's grids and pictures, each from its own stages.
            on_plain_path([&] {
                precalc(v);
                std::memcpy(want.alpha, alpha, sizeof alpha);
                std::memcpy(want.zede, zede, sizeof zede);
                for (size_t t = 0; t < cases.size(); ++t) {
                    texture = const_cast<word*>(cases[t].texels.data());
                    buffer = reinterpret_cast<uint8_t*>(plain[t].data());
                    refresh();
                }
            });
            precalc(v);
            if (!same_bits(alpha, want.alpha, sizeof alpha)) {
                ADD_FAILURE() << "frame " << frame << ": alpha differs at " << first_grid_difference(alpha, want.alpha);
                ++failures;
            }
            if (!same_bits(zede, want.zede, sizeof zede)) {
                ADD_FAILURE() << "frame " << frame << ": zede differs at " << first_grid_difference(zede, want.zede);
                ++failures;
            }
            for (size_t t = 0; t < cases.size(); ++t) {
                texture = const_cast<word*>(cases[t].texels.data());
                buffer = reinterpret_cast<uint8_t*>(fast.data());
                refresh();
                const std::string name = picture_name(cases[t].name + "_frame_" + std::to_string(frame));
                const ::testing::AssertionResult same = same_frame(name, whole_surface(plain[t].data()), fast.data());
                if (!same) {
                    ADD_FAILURE() << "frame " << frame << ", " << cases[t].name << ": " << same.message();
                    ++failures;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(frame, kRanges[std::size(kRanges) - 1].last);
}

// The vector paths write the picture with stores that need 16-byte
// alignment where the surface has it; a surface that starts anywhere else
// must get the same picture, not a fault.
TEST_P(TubeDifferential, SurfaceAtAnyAlignmentMatchesPlainPath)
{
    const std::vector<word> texels = coordinate_texture();
    texture = const_cast<word*>(texels.data());
    std::vector<word> plain(kSurfaceWords, 0x5A5A);
    std::vector<word> storage(kSurfaceWords + 16);
    const size_t past = reinterpret_cast<uintptr_t>(storage.data()) % 16 / sizeof(word);
    word* const aligned = storage.data() + (8 - past) % 8;  // on a 16-byte boundary
    camera_state st;
    for (int frame = 1; frame <= 40; ++frame) {
        const camera_view v = advance_camera(st);
        on_plain_path([&] {
            precalc(v);
            buffer = reinterpret_cast<uint8_t*>(plain.data());
            refresh();
        });
        const int offset = frame % 8;  // in words: every placement within 16 bytes
        word* const surface = aligned + offset;
        std::fill(surface, surface + kSurfaceWords, word{0x5A5A});
        buffer = reinterpret_cast<uint8_t*>(surface);
        precalc(v);
        refresh();
        const std::string name = picture_name("offset_" + std::to_string(2 * offset) + "_frame_" + std::to_string(frame));
        ASSERT_TRUE(same_frame(name, whole_surface(plain.data()), surface))
            << "frame " << frame << ", surface " << 2 * offset << " bytes past a 16-byte boundary";
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, TubeDifferential, ::testing::ValuesIn(kCpuPaths), path_name);

// Grids made to sit on the texturing's edges (seams of exactly +-101 and
// 100.9, fixed-point values that wrap, up to and past the 64-bit range, NaN
// and infinities, negative zeros), drawn by every path. Each case's grids
// come from its own number.
TEST_P(TubeDifferential, EdgeGridsMatchPlainPath)
{
    const std::vector<word> texels = coordinate_texture();
    texture = const_cast<word*>(texels.data());
    std::vector<word> fast(kSurfaceWords, 0), plain(kSurfaceWords, 0);
    const float values[] = {0.0f, -0.0f, 100.9f, -100.9f, 101.0f, -101.0f, 100.99999f, 250.0f, 2.0f,
                            32767.99f, 32768.0f, 40000.0f, -32768.0f, -40000.0f, 1e30f, -1e30f,
                            65536.5f, 100000.25f, -1e6f, 274877939712.0f, 549755813888.0f,
                            70368744177664.0f, 140737488355328.0f, -140737488355328.0f,
                            INFINITY, -INFINITY, NAN, 77.3f, 10.6f, -0.00001f, 0.5f, -9.0f / 65536};
    constexpr int kValues = static_cast<int>(std::size(values));
    constexpr int kCases = 300;
    for (const int n : chosen_cases(kCases)) {
        std::mt19937 rng = case_generator(20240611, n);
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const uint32_t r = rng();
                // Half the nodes take an edge value, the rest a nearby smooth one.
                alpha[j][i] = (r & 1) ? values[(r >> 1) % kValues]
                                      : static_cast<float>(i * 16 + (r >> 8 & 0xFF) - 128);
                zede[j][i] = (r & 2) ? values[(r >> 16) % kValues]
                                     : static_cast<float>(j * 4 + (r >> 20 & 0x3F) - 32);
            }
        on_plain_path([&] {
            buffer = reinterpret_cast<uint8_t*>(plain.data());
            refresh();
        });
        buffer = reinterpret_cast<uint8_t*>(fast.data());
        refresh();
        ASSERT_TRUE(same_frame(picture_name("edge_grids_case_" + std::to_string(n)), whole_surface(plain.data()),
                               fast.data()))
            << case_name(n);
    }
}

// Rays whose node angle lies so close to a rounding edge of its float that
// the polynomial alone, without the guard's margin, gives the neighbouring
// float (random arguments almost never land there; these were searched
// for): do_precalc's eye at Xd on the x axis looks along (cx, cy, 0) from
// every node (V1 = V2 = 0), with roll dalpha. Both signs of x and y, steep
// and shallow, with and without a roll.
struct edge_ray {
    float Xd, dalpha, cx, cy;
};
const edge_ray kRoundingEdges[] = {
    {0x1.0e038p-1f, 0.0f, 0x1.1afe9cp+0f, 0x1.0550ap-1f},         // shallow, x > 0, y > 0, no roll
    {-0x1.9a9c1ep-1f, 0.0f, -0x1.5f1b1ep+0f, 0x1.7c77ap+0f},      // shallow, x < 0, y > 0, no roll
    {0.0f, 0.0f, 0x1.d79198p-1f, -0x1.5f434ep+0f},                 // steep, x > 0, y < 0, no roll
    {0.0f, 0.0f, -0x1.20e2cp-3f, -0x1.6d33acp-1f},                 // steep, x < 0, y < 0, no roll
    {-0x1.56b59cp-1f, -0x1.ea7c6ap-1f, 0x1.34334p+0f, 0x1.a6a8fp-1f},   // steep, x > 0, y > 0, roll
    {0.0f, -0x1.c5653ep+0f, -0x1.623198p-2f, 0x1.ae7bep+0f},      // steep, x < 0, y > 0, roll
    {-0x1.2530fap-3f, -0x1.b0d044p+7f, 0x1.90be9p-1f, -0x1.6da5a8p-2f}, // shallow, x > 0, y < 0, roll
    {-0x1.499a68p-3f, 0x1.f61306p-1f, 0x1.0bc82cp+0f, -0x1.362634p+0f}, // steep, x > 0, y < 0, roll
    {0.0f, 0x1.066f52p+9f, -0x1.136e8cp+0f, -0x1.96622p-3f},      // shallow, x < 0, y < 0, roll
    {0.0f, 0x1.ca6ef4p+0f, -0x1.95a16p-2f, -0x1.cab03ap+0f},      // steep, x < 0, y < 0, roll
};

// Where such a ray meets the wall, computed as every path computes it.
void edge_hit(const edge_ray& r, float& hit_y, float& hit_x)
{
    const float prec2 = r.cx * r.Xd;
    const float prec1 = r.cx * r.cx + r.cy * r.cy;
    const float prec3 = r.Xd * r.Xd - 1.0f;
    const float disc = prec2 * prec2 - prec1 * prec3;
    const float t = static_cast<float>((-static_cast<double>(prec2) + std::sqrt(static_cast<double>(disc))) /
                                       static_cast<double>(prec1));
    hit_y = t * r.cy;
    hit_x = t * r.cx + r.Xd;
}

TEST_P(TubeDifferential, ArcTangentAtRoundingEdgesMatchesPlainPath)
{
    for (size_t n = 0; n < std::size(kRoundingEdges); ++n) {
        const edge_ray& r = kRoundingEdges[n];
        grids want{};
        on_plain_path([&] {
            do_precalc(r.Xd, 0, r.dalpha, r.cx, r.cy, 0, 0, 0, 0, 0, 0, 0);
            std::memcpy(want.alpha, alpha, sizeof alpha);
        });
        do_precalc(r.Xd, 0, r.dalpha, r.cx, r.cy, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_TRUE(same_bits(alpha, want.alpha, sizeof alpha))
            << "ray " << n << ": alpha differs at " << first_grid_difference(alpha, want.alpha);
    }
}

// Each ray above still sits on an edge: unguarded, the polynomial's float is
// not the library's.
TEST(NodeAlpha, RoundingEdgesNeedTheGuard)
{
    for (size_t n = 0; n < std::size(kRoundingEdges); ++n) {
        const edge_ray& r = kRoundingEdges[n];
        float y, x;
        edge_hit(r, y, x);
        const double angle = tube::detail::atan2_poly<double>(y, x);
        const auto unguarded = static_cast<float>((angle + r.dalpha) * tube::detail::kAlphaPerRadianOverPi);
        const float want = tube::detail::alpha_exact(y, x, r.dalpha);
        EXPECT_NE(unguarded, want) << "ray " << n;
        const float got = tube::detail::node_alpha(y, x, r.dalpha);
        EXPECT_TRUE(same_bits(&got, &want, sizeof got)) << "ray " << n << ": " << got << " instead of " << want;
    }
}

// The guarded arc tangent gives the library's float on every argument; the
// polynomial alone stays well inside the bound the guard assumes.
TEST(NodeAlpha, MatchesLibraryOnRandomArguments)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> turn(-4.0, 4.0);
    std::uniform_real_distribution<double> roll(0.0, 1100.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    double worst = 0.0;
    int mismatches = 0;
    for (int n = 0; n < kRandomArguments; ++n) {
        float y, x;
        switch (n % 4) {
        case 0: {  // on the wall, as the rays give them
            const double a = turn(rng);
            x = static_cast<float>(std::cos(a));
            y = static_cast<float>(std::sin(a));
            break;
        }
        case 1:  // any sizes
            x = static_cast<float>(std::ldexp(turn(rng), exponent(rng)));
            y = static_cast<float>(std::ldexp(turn(rng), exponent(rng)));
            break;
        case 2:  // close to the half-line where the angle jumps by a turn
            x = static_cast<float>(-0.5 - std::fabs(turn(rng)));
            y = static_cast<float>(std::ldexp(turn(rng), -exponent(rng) / 2 - 30));
            break;
        default: {  // near the diagonals and axes, where the reduction switches
            constexpr double kSwitches[] = {1.0, 0.41421356, 0.19891237, 0.66817864};
            x = static_cast<float>(1.0 + std::ldexp(turn(rng), -20));
            y = static_cast<float>(kSwitches[n >> 6 & 3] * x * (1.0 + std::ldexp(turn(rng), -22)));
            if (n & 16) x = -x;
            if (n & 32) y = -y;
            break;
        }
        }
        const float d = (n % 3 == 0) ? 0.0f : static_cast<float>(roll(rng));
        const float got = tube::detail::node_alpha(y, x, d);
        const float want = tube::detail::alpha_exact(y, x, d);
        if (!same_bits(&got, &want, sizeof got) && ++mismatches <= 5)
            ADD_FAILURE() << "atan2(" << y << ", " << x << ") + " << d << ": " << got << " instead of " << want;
        if (x != 0.0f && y != 0.0f)
            worst = std::fmax(worst, std::fabs(tube::detail::atan2_poly<double>(y, x) -
                                               std::atan2(static_cast<double>(y), static_cast<double>(x))));
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_LT(worst, tube::detail::kAtanBound / 100) << "worst polynomial error " << worst;
}

struct alpha_case {
    float y, x, dalpha;
};

// Signed zeros, the seam, infinities and NaN go to the library.
TEST(NodeAlpha, SpecialArgumentsAsLibrary)
{
    const alpha_case cases[] = {
        {0.0f, -1.0f, 0.0f},   {-0.0f, -1.0f, 0.0f},  {0.0f, 1.0f, 0.0f},   {-0.0f, 1.0f, 0.0f},
        {1.0f, 0.0f, 0.0f},    {-1.0f, -0.0f, 0.0f},  {0.0f, 0.0f, 0.5f},   {-0.0f, -0.0f, 0.5f},
        {INFINITY, 1.0f, 0.0f}, {1.0f, -INFINITY, 0.0f}, {NAN, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f},
        {1e-40f, -1.0f, 0.0f}, {-1e-40f, -1.0f, 0.0f}, {1.0f, 1.0f, -0.7853982f},
    };
    for (const alpha_case& c : cases) {
        const float got = tube::detail::node_alpha(c.y, c.x, c.dalpha);
        const float want = tube::detail::alpha_exact(c.y, c.x, c.dalpha);
        EXPECT_TRUE(same_bits(&got, &want, sizeof got))
            << "atan2(" << c.y << ", " << c.x << ") + " << c.dalpha << ": " << got << " instead of " << want;
    }
}
}  // namespace
