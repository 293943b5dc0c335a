// Tests of the block texturing: which texel lands on which pixel for chosen
// grids, with a texture whose texel value is its own (row, column).
#include "fixed.h"
#include "tube.h"
#include "xutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tube;  // the engine this file is about

namespace {
constexpr int kLine = kScreenSide;          // pixels per surface line
constexpr word kUntouched = 0xFFFF;         // no (row, col) texel has this value
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct texel { int row, col; };
bool operator==(texel a, texel b) { return a.row == b.row && a.col == b.col; }
std::ostream& operator<<(std::ostream& o, texel t) { return o << "(row " << t.row << ", col " << t.col << ")"; }

// Exactly the texture's and the surface's sizes, so that the sanitizer sees
// any step outside them.
class TubeRefresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int v = 0; v < kTextureSide; ++v)
            for (int u = 0; u < kTextureSide; ++u)
                texels_[v * kTextureSide + u] = static_cast<word>(v << 8 | u);
        texture = texels_.data();
        buffer = reinterpret_cast<uint8_t*>(surface_.data());
        fill_grids(0, 0);
    }
    void TearDown() override
    {
        texture = nullptr;
        buffer = nullptr;
    }

    static void fill_grids(float a, float z)
    {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                alpha[j][i] = a;
                zede[j][i] = z;
            }
    }

    // The texel at pixel x of picture line y (1 to 256).
    texel at(int x, int y) const
    {
        const word w = surface_[static_cast<size_t>(y) * kLine + x];
        return {w >> 8, w & 0xFF};
    }

    bool line0_untouched() const
    {
        for (int x = 0; x < kLine; ++x)
            if (surface_[x] != kUntouched)
                return false;
        return true;
    }

    std::vector<word> texels_ = std::vector<word>(kTexels);
    std::vector<word> surface_ = std::vector<word>(size_t{kLine} * kScreenLines, kUntouched);
};

struct uniform_case {
    const char* name;
    float alpha, zede;
    texel want;
};

const uniform_case kUniform[] = {
    {"77.3 / 10.6", 77.3f, 10.6f, {21, 38}},
    {"alpha 1000", 1000, 0, {0, 116}},
    // Beyond +-32768 the fixed-point values wrap: still floor(alpha / 2)
    // and floor(2 zede), modulo 128.
    {"alpha 32768 wraps", 32768, 0, {0, 0}},
    {"alpha 40000 wraps", 40000, 0, {0, 32}},
    {"alpha -40000 wraps", -40000, 0, {0, 96}},
    {"alpha 400000.5 wraps", 400000.5f, 0, {0, 64}},
    {"zede -40001 wraps", 0, -40001, {126, 0}},
    {"zede 40001 wraps", 0, 40001, {2, 0}},
    {"zede 63.9 wraps", 0, 63.9f, {127, 0}},
    {"zede 64 wraps", 0, 64, {0, 0}},
    {"negative rounds down", -0.5f, -0.25f, {127, 127}},
    {"NaN gives 0", kNaN, kNaN, {0, 0}},
    {"+inf gives 0", kInf, kInf, {0, 0}},
    {"-inf gives 0", -kInf, -kInf, {0, 0}},
    {"1e30 gives 0", 1e30f, -1e30f, {0, 0}},
};

TEST_F(TubeRefresh, UniformGrids)
{
    for (const uniform_case& c : kUniform) {
        fill_grids(c.alpha, c.zede);
        refresh();
        int wrong = 0;
        for (int y = 1; y <= kScreenSide; ++y)
            for (int x = 0; x < kScreenSide; ++x)
                wrong += !(at(x, y) == c.want);
        EXPECT_EQ(wrong, 0) << c.name << ": pixel (0, 1) is " << at(0, 1);
        EXPECT_TRUE(line0_untouched()) << c.name;
    }
}

struct fixed_case {
    float v;
    int32_t want;
};

// The product truncated to 64 bits, its low 32 kept; past the 64-bit range,
// NaN and infinities 0.
const fixed_case kFixed[] = {
    {0.5f, 32768},
    {-0.5f, -32768},
    {-9.0f / 65536, -9},
    {32767.99f, 2147483008},
    {32768.0f, INT32_MIN},
    {-32768.0f, INT32_MIN},
    {40000.0f, -1673527296},
    {-40000.0f, 1673527296},
    {65536.0f, 0},
    {65536.5f, 32768},
    {100000.25f, -2036318208},
    {1e6f, 1111490560},
    {274877939712.0f, INT32_MIN},        // 2^38 + 2^15
    {-274877939712.0f, INT32_MIN},
    {549755813888.0f, 0},                // 2^39: a multiple of 2^32 from here on
    {140737488355328.0f, 0},             // 2^47: the product is 2^63
    {-140737488355328.0f, 0},
    {1e30f, 0},
    {kInf, 0},
    {-kInf, 0},
    {kNaN, 0},
};

TEST(FixedPoint, WrapsModulo2To32)
{
    for (const fixed_case& c : kFixed)
        EXPECT_EQ(to_fixed(c.v), c.want) << "to_fixed(" << c.v << ")";
}

// alpha 16 i, zede 4 j: one texel per pixel, the texture twice each way.
TEST_F(TubeRefresh, UnscaledTexture)
{
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            alpha[j][i] = 16.0f * i;
            zede[j][i] = 4.0f * j;
        }
    refresh();
    for (int y = 1; y <= kScreenSide; ++y)
        for (int x = 0; x < kScreenSide; ++x)
            ASSERT_EQ(at(x, y), (texel{(y - 1) % 128, x % 128})) << "pixel " << x << "," << y;
    EXPECT_TRUE(line0_untouched());
}

// 250 in grid columns 0 to 16 and 2 beyond: the seam is not interpolated.
TEST_F(TubeRefresh, SeamBetweenGridColumns)
{
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i)
            alpha[j][i] = i <= 16 ? 250.0f : 2.0f;
    refresh();
    for (int y = 1; y <= kScreenSide; ++y)
        for (int x = 0; x < kScreenSide; ++x)
            ASSERT_EQ(at(x, y).col, x < 17 * kBlock ? 125 : 1) << "pixel " << x << "," << y;
}

// Grid column 0 holds 0 and every other node the value: the top line of
// block (0, 0) interpolates unless the difference truncates past 100.
struct seam_case {
    const char* name;
    float value;
    int cols[kBlock];
};

const seam_case kSeamLimit[] = {
    {"100.9 passes", 100.9f, {0, 6, 12, 18, 25, 31, 37, 44}},
    {"101 fails", 101.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"-101 fails", -101.0f, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"-100.5 passes", -100.5f, {0, 121, 115, 109, 102, 96, 90, 84}},
};

TEST_F(TubeRefresh, SeamLimit)
{
    for (const seam_case& c : kSeamLimit) {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i)
                alpha[j][i] = i == 0 ? 0.0f : c.value;
        refresh();
        for (int x = 0; x < kBlock; ++x)
            EXPECT_EQ(at(x, 1).col, c.cols[x]) << c.name << ", pixel " << x;
    }
}

// The corners of block (0, 0) and the texels they give at chosen pixels
// (block line, pixel in the line).
struct corner_case {
    const char* name;
    float tl, tr, br, bl;  // alpha at the four corners
    float ztl, ztr, zbr, zbl;
    struct probe { int line, px; texel want; };
    probe probes[4];
};

const corner_case kCorners[] = {
    // Top-right fails against 0; bottom-right is tested against that 0 and
    // fails too. The left edge runs from 0 towards 50, 6.25 a line.
    {"0 200 150 50", 0, 200, 150, 50, 0, 0, 0, 0,
     {{0, 7, {0, 0}}, {3, 0, {0, 9}}, {7, 0, {0, 21}}, {7, 7, {0, 2}}}},
    // Top-right passes, so bottom-right is tested against 90 and passes:
    // 7/8 across and down it stands at 7/8 of 168.75.
    {"0 90 180 0", 0, 90, 180, 0, 0, 0, 0, 0,
     {{0, 7, {0, 39}}, {7, 7, {0, 73}}, {7, 0, {0, 0}}, {0, 0, {0, 0}}}},
    // Right minus left -9/65536: per-pixel step -9 >> 3 = -2, so the
    // coordinate goes below 0 at pixel 5 and wraps to the last column/row.
    {"pixel step -9 in alpha", 0x9p-16f, 0, 0, 0x9p-16f, 0, 0, 0, 0,
     {{0, 4, {0, 0}}, {0, 5, {0, 127}}, {0, 7, {0, 127}}, {7, 5, {0, 127}}}},
    {"pixel step -9 in zede", 0, 0, 0, 0, 0x9p-16f, 0, 0, 0x9p-16f,
     {{0, 4, {0, 0}}, {0, 5, {127, 0}}, {0, 7, {127, 0}}, {7, 5, {127, 0}}}},
    // Bottom minus top -9/65536: per-line step -9 / 8 = -1, never below 0.
    {"line step -9 in alpha", 0x9p-16f, 0x9p-16f, 0, 0, 0, 0, 0, 0,
     {{0, 0, {0, 0}}, {5, 0, {0, 0}}, {7, 0, {0, 0}}, {7, 7, {0, 0}}}},
    {"line step -9 in zede", 0, 0, 0, 0, 0x9p-16f, 0x9p-16f, 0, 0,
     {{0, 0, {0, 0}}, {5, 0, {0, 0}}, {7, 0, {0, 0}}, {7, 7, {0, 0}}}},
};

TEST_F(TubeRefresh, BlockCorners)
{
    for (const corner_case& c : kCorners) {
        fill_grids(0, 0);
        alpha[0][0] = c.tl; alpha[0][1] = c.tr; alpha[1][1] = c.br; alpha[1][0] = c.bl;
        zede[0][0] = c.ztl; zede[0][1] = c.ztr; zede[1][1] = c.zbr; zede[1][0] = c.zbl;
        refresh();
        for (const auto& p : c.probes)
            EXPECT_EQ(at(p.px, 1 + p.line), p.want) << c.name << ", line " << p.line << " pixel " << p.px;
    }
}

// Each block starts again from its own nodes: block (i, j)'s first pixel
// shows its top-left node exactly, whatever its neighbours.
TEST_F(TubeRefresh, BlocksStartAtTheirNodes)
{
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            alpha[j][i] = static_cast<float>((i * 37 + j * 11) % 90) + 0.5f;
            zede[j][i] = static_cast<float>((i * 5 + j * 13) % 60) + 0.25f;
        }
    refresh();
    for (int j = 0; j < kBlocks; ++j)
        for (int i = 0; i < kBlocks; ++i) {
            const texel want{static_cast<int>(2 * zede[j][i]) % 128, static_cast<int>(alpha[j][i] / 2)};
            ASSERT_EQ(at(kBlock * i, kBlock * j + 1), want) << "block " << i << "," << j;
        }
}

// Whatever the grids hold, nothing outside the texture is read and nothing
// outside lines 1 to 256 is written (the sanitizer watches the edges).
TEST_F(TubeRefresh, ExtremeGridsStayInsideTheBuffers)
{
    const float extremes[] = {kNaN, kInf, -kInf, 3e38f, -3e38f, 32767.9f, -32768.0f, 1e9f, -1e9f, 0.0f};
    constexpr int kCount = static_cast<int>(std::size(extremes));
    for (int round = 0; round < 50; ++round) {
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                alpha[j][i] = extremes[(i * 7 + j * 3 + round) % kCount];
                zede[j][i] = extremes[(i * 3 + j * 5 + round * 7) % kCount];
            }
        refresh();
        ASSERT_TRUE(line0_untouched()) << "round " << round;
        for (int y = 1; y <= kScreenSide; ++y)
            for (int x = 0; x < kScreenSide; ++x)
                ASSERT_NE(surface_[static_cast<size_t>(y) * kLine + x], kUntouched);
    }
}
}  // namespace
