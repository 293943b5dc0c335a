// Tests of the area-average resize and the centred cut used by the converter.
#include "resample.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Checks scale_area_average, centred_region and cut against small pictures whose results can be
// worked out by hand. The table tests build grey inputs from lists of levels and flatten the
// outputs back into lists, so a whole picture is compared as one vector. Separate tests use
// unequal channels and a large picture, which the grey tables cannot cover.
Rgb8 grey(int v)
{
    return Rgb8{static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v)};
}

// Pixels listed row by row, one grey level each.
Picture greys(int width, int height, std::initializer_list<int> levels)
{
    Picture p(width, height);
    // The index is not checked against the picture, so a list must hold no more than width *
    // height levels.
    size_t i = 0;
    for (int v : levels)
        p.pixels[i++] = grey(v);
    return p;
}

// Reads red alone, which is enough only for pictures whose three channels are equal.
std::vector<int> levels(const Picture& p)
{
    std::vector<int> out;
    for (Rgb8 c : p.pixels)
        out.push_back(c.r);
    return out;
}

TEST(tools_resample, AreaAverageTable)
{
    struct Case {
        const char* name;
        Picture in;
        int width, height;
        std::vector<int> expected;
    };
    // In the halving row the left block gives (0 + 100 + 50 + 50) / 4 = 50. In the fractional row
    // the first output is (0 + 90 / 2) / 1.5 = 30.
    const Case cases[] = {
        {"same size is unchanged", greys(3, 2, {1, 2, 3, 4, 5, 6}), 3, 2, {1, 2, 3, 4, 5, 6}},
        {"halving averages 2 x 2 blocks", greys(4, 2, {0, 100, 10, 20, 50, 50, 30, 40}), 2, 1, {50, 25}},
        {"a mean of x.5 rounds up", greys(2, 1, {0, 1}), 1, 1, {1}},
        {"doubling repeats pixels", greys(2, 1, {10, 200}), 4, 2, {10, 10, 200, 200, 10, 10, 200, 200}},
        // Three inputs into two outputs: 1 + 1/2 pixel each.
        {"fractional cover is weighted", greys(3, 1, {0, 90, 180}), 2, 1, {30, 150}},
        // Two inputs into three outputs: the middle one straddles both.
        {"straddling output blends", greys(2, 1, {0, 90}), 3, 1, {0, 45, 90}},
        {"squeeze a column", greys(1, 4, {0, 40, 80, 120}), 1, 2, {20, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture out = scale_area_average(c.in, c.width, c.height);
        // A wrong size ends the whole test here, so later rows do not run.
        ASSERT_EQ(out.width, c.width);
        ASSERT_EQ(out.height, c.height);
        EXPECT_EQ(levels(out), c.expected);
    }
}

TEST(tools_resample, ChannelsStaySeparate)
{
    Picture in(2, 1);
    in.at(0, 0) = Rgb8{255, 0, 10};
    in.at(1, 0) = Rgb8{0, 255, 30};
    const Picture out = scale_area_average(in, 1, 1);
    // Red and green each average to 127.5 and round up to 128; blue gives (10 + 30) / 2 = 20.
    EXPECT_EQ(out.at(0, 0), (Rgb8{128, 128, 20}));
}

// A large photo-sized picture down to the image size keeps a flat colour
// exactly and its mean level within rounding.
TEST(tools_resample, LargeDownscaleKeepsTheMean)
{
    Picture in(1999, 777);
    long sum = 0;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            const int v = (x * 7 + y * 3) % 256;
            in.at(x, y) = Rgb8{static_cast<uint8_t>(v), 77, 0};
            sum += v;
        }
    // Neither 1999 / 320 nor 777 / 100 is whole, so input pixels are shared between neighbouring
    // outputs in both directions.
    const Picture out = scale_area_average(in, 320, 100);
    long out_sum = 0;
    for (Rgb8 c : out.pixels) {
        ASSERT_EQ(c.g, 77);
        out_sum += c.r;
    }
    const double in_mean = static_cast<double>(sum) / (1999.0 * 777.0);
    // Rounding to nearest moves a pixel by at most 0.5, which bounds the shift of the mean too.
    EXPECT_NEAR(static_cast<double>(out_sum) / (320.0 * 100.0), in_mean, 0.5);
}

TEST(tools_resample, CentredRegionTable)
{
    struct Case {
        const char* name;
        int width, height, aspect_width, aspect_height;
        Region expected;
    };
    // An odd surplus puts the smaller half before the region: 641 - 480 = 161 gives y = 80, and
    // 100 - 1 = 99 gives y = 49.
    const Case cases[] = {
        {"already in proportion", 320, 200, 320, 200, {0, 0, 320, 200}},
        {"too wide: sides cut", 400, 200, 320, 200, {40, 0, 320, 200}},
        {"too tall: top and bottom cut", 320, 300, 320, 200, {0, 50, 320, 200}},
        {"square from a landscape", 640, 480, 1, 1, {80, 0, 480, 480}},
        {"square from a portrait", 480, 641, 1, 1, {0, 80, 480, 480}},
        {"rounded, never empty", 1, 100, 1, 1, {0, 49, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Region r = centred_region(c.width, c.height, c.aspect_width, c.aspect_height);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

TEST(tools_resample, CutTakesTheRegion)
{
    const Picture in = greys(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // The region is x, y, width, height, so it starts at the centre pixel, 5.
    EXPECT_EQ(levels(cut(in, Region{1, 1, 2, 2})), (std::vector<int>{5, 6, 8, 9}));
}

}  // namespace
